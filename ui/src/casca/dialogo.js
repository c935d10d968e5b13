// The desktop's open dialog, for files or for a folder.
export function abrir(opcoes) {
  return window.__ponte.invoke('plugin:dialog|open', { options: opcoes });
}
