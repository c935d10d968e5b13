import { ouvir_evento } from './evento.js';

const rotulo = { label: 'main' };

export function minimizar() {
  return window.__ponte.invoke('plugin:window|minimize', rotulo);
}

export function alternar_maximizar() {
  return window.__ponte.invoke('plugin:window|toggle_maximize', rotulo);
}

export function fechar() {
  return window.__ponte.invoke('plugin:window|close', rotulo);
}

export { ouvir_evento };
