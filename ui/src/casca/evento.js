// Event subscriptions through the window's event commands.
export async function ouvir(nome, handler) {
  const ponte = window.__ponte;
  let ouvindo = true;
  const entregar = ponte.callback((mensagem) => {
    if (ouvindo) handler(mensagem);
  });
  const eventId = await ponte.invoke('plugin:event|listen', { event: nome, target: { kind: 'Any' }, handler: entregar });
  // Later deliveries are dropped at once; the window is told afterwards.
  return () => {
    ouvindo = false;
    return ponte.invoke('plugin:event|unlisten', { event: nome, eventId });
  };
}
