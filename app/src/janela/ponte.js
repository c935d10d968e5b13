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

  const ponte = {
    invoke(cmd, args = {}) {
      return enviar({ ficha, cmd: String(cmd), args }).then((resposta) => {
        if (Object.prototype.hasOwnProperty.call(resposta, 'err')) throw resposta.err;
        return resposta.ok;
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
