// Drag region: a press of the primary button on an element marked with
// `data-arrastar` (the element itself, never a child of it) moves the
// window; a double press maximises it or puts it back. Controls never start
// a drag, even when marked.
(() => {
  'use strict';
  const CONTROLES = new Set(['a', 'button', 'input', 'select', 'textarea', 'label', 'summary']);

  document.addEventListener('mousedown', (evento) => {
    const alvo = evento.target;
    if (evento.button !== 0 || !(alvo instanceof Element)) return;
    if (!alvo.hasAttribute('data-arrastar') || CONTROLES.has(alvo.localName)) return;
    evento.preventDefault();
    const comando = evento.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    window.__ponte.invoke(comando, { label: 'main' }).catch(() => {});
  });
})();
