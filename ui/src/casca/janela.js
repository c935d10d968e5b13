// The window's own commands, addressed to this window by its label.
// The window's events come through the event chunk, which loads with this one.
export { ouvir } from './evento.js';

const COMANDOS = {
  minimizar: 'plugin:window|minimize',
  maximizar: 'plugin:window|toggle_maximize',
};

export function controlar(acao) {
  return window.__ponte.invoke(COMANDOS[acao] ?? 'plugin:window|close', { label: 'main' });
}
