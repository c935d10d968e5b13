// The page's way to the program, put into the main frame before any of the
// page's own scripts. `invoke` sends one call and settles with its answer;
// `callback` keeps a function under a number, which the program later runs
// through `deliver` when an event the page listens to arrives.
(() => {
  'use strict';
  // Replaced at start-up with this run's token; the program answers only
  // calls that carry it, and no other frame gets this script.
  const ficha = '@FICHA@';
  const canal = window.webkit.messageHandlers.ponte;
  const enviar = canal.postMessage.bind(canal);
  const funcoes = new Map();
  let ultima = 0;

  // What one call may carry: far above any real request (thousands of
  // paths of the longest length a path may have), far below what would
  // hold the window. The program refuses a message beyond them as well.
  const LIMITE_CARACTERES = 16 * 1024 * 1024;
  const LIMITE_NIVEIS = 100;

  class Recusa {
    constructor(motivo) {
      this.motivo = motivo;
    }
  }
  const texto_da_recusa = (motivo) => `arguments cannot be carried by the bridge: ${motivo}`;

  // The call as JSON text. Whatever JSON would drop or change without a
  // word (a function, a symbol, an object that is not plain data), a cycle,
  // deep nesting and a text past the limit are refused as they are met, so
  // that a huge argument is never copied.
  function texto_da_chamada(cmd, args) {
    const pais = new WeakMap();
    let caracteres = 0;
    // `caracteres` never counts more than the JSON text will hold: a key
    // with its quotes and colon, a string with its quotes.
    function passar(chave, valor) {
      if (!Array.isArray(this)) caracteres += chave.length + 3;
      switch (typeof valor) {
        case 'function':
          throw new Recusa('a function');
        case 'symbol':
          throw new Recusa('a symbol');
        case 'bigint':
          throw new Recusa('a bigint');
        case 'string':
          caracteres += valor.length + 2;
          break;
        case 'object':
          if (valor !== null) entrar(this, valor);
          break;
        default:
          break;
      }
      if (caracteres > LIMITE_CARACTERES) throw new Recusa(`more than ${LIMITE_CARACTERES} characters`);
      return valor;
    }
    function entrar(dono, valor) {
      const prototipo = Object.getPrototypeOf(valor);
      if (!Array.isArray(valor) && prototipo !== Object.prototype && prototipo !== null) {
        throw new Recusa('an object that is not plain data');
      }
      // Its level is the number of holders above it, JSON.stringify's own
      // wrapper of the call included, which puts the call at level 1.
      let nivel = 0;
      for (let acima = dono; acima !== undefined; acima = pais.get(acima)) {
        if (acima === valor) throw new Recusa('a cycle');
        nivel += 1;
      }
      if (nivel > LIMITE_NIVEIS) throw new Recusa(`nesting deeper than ${LIMITE_NIVEIS} levels`);
      pais.set(valor, dono);
    }
    const texto = JSON.stringify({ ficha, cmd: String(cmd), args }, passar);
    if (texto.length > LIMITE_CARACTERES) throw new Recusa(`more than ${LIMITE_CARACTERES} characters`);
    return texto;
  }

  const ponte = {
    // Every call settles: what cannot be sent is refused at once, with a
    // short text that never repeats the arguments.
    invoke(cmd, args = {}) {
      let resposta;
      try {
        resposta = enviar(texto_da_chamada(cmd, args));
      } catch (e) {
        return Promise.reject(texto_da_recusa(e instanceof Recusa ? e.motivo : 'they cannot be read'));
      }
      return resposta.then((r) => {
        if (Object.prototype.hasOwnProperty.call(r, 'err')) throw r.err;
        return r.ok;
      });
    },
    callback(fn) {
      ultima += 1;
      funcoes.set(ultima, fn);
      return ultima;
    },
    deliver(numero, mensagem) {
      const fn = funcoes.get(numero);
      if (fn) fn(mensagem);
    },
  };
  Object.defineProperty(window, '__ponte', { value: Object.freeze(ponte), enumerable: false });
})();
