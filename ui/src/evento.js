// Escuta um evento do programa; resolve com a função que encerra a escuta.
export async function ouvir_evento(nome, handler) {
  const ponte = window.__ponte;
  const eventId = await ponte.invoke('plugin:event|listen', {
    event: nome,
    target: { kind: 'Any' },
    handler: ponte.callback((m) => handler(m)),
  });
  return () => ponte.invoke('plugin:event|unlisten', { event: nome, eventId });
}
