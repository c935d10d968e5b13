// Abre o seletor de arquivos do sistema; resolve com o que a pessoa escolheu.
export function abrir_dialogo(opcoes) {
  return window.__ponte.invoke('plugin:dialog|open', { options: opcoes });
}
