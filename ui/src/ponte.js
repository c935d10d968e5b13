// The page's only way out: the program's commands, its events and the window,
// all through the bridge the window puts into the page (`window.__ponte`).
// The window's, events' and dialogs' parts are small chunks fetched the first
// time they are needed and kept from then on.
// The calls, replies and events are described in docs/protocolo.md.

// A command of the program by name, with its arguments as a JSON object.
// Resolves with the reply; rejects with the command's error value as it came.
export function chamar_comando(nome, args = {}) {
  return window.__ponte.invoke(nome, args);
}

// Each chunk is fetched once; a fetch that failed is tried again next time.
function sob_demanda(carregar) {
  let modulo = null;
  return () => {
    modulo ??= carregar().catch((erro) => {
      modulo = null;
      throw erro;
    });
    return modulo;
  };
}

const carregar_janela = sob_demanda(() => import('./casca/janela.js'));
const carregar_evento = sob_demanda(() => import('./casca/evento.js'));
const carregar_dialogo = sob_demanda(() => import('./casca/dialogo.js'));

// Subscribes `handler` to an event from any source; resolves, once the
// subscription exists, with the function that ends it.
export async function ouvir_evento(nome, handler) {
  const { ouvir } = await carregar_evento();
  return ouvir(nome, handler);
}

// "minimizar", "maximizar" (maximise or restore), anything else closes.
export async function controlar_janela(acao) {
  const { controlar } = await carregar_janela();
  return controlar(acao);
}

// The desktop's open dialog; resolves with null, one path or a list of paths.
export async function abrir_dialogo(opcoes) {
  const { abrir } = await carregar_dialogo();
  return abrir(opcoes);
}

export const pedir_sobre = () => chamar_comando('sobre');
export const enviar_idioma = (codigo) => chamar_comando('definir_idioma', { codigo });
export const pedir_listagem = (caminho) => chamar_comando('listar_pasta', { caminho });
