// The light or dark theme: the stored choice ("claro", "escuro") or, while
// there is none, the system's preference.
export const CHAVE_TEMA = 'tema';

// The stored choice, or null (follow the system) for anything else,
// including a storage that cannot be read.
export function ler_tema() {
  try {
    const valor = globalThis.localStorage?.getItem(CHAVE_TEMA);
    return valor === 'claro' || valor === 'escuro' ? valor : null;
  } catch {
    return null;
  }
}

export function gravar_tema(tema) {
  try {
    globalThis.localStorage?.setItem(CHAVE_TEMA, tema);
  } catch {
    // a storage that refuses only forgets the choice
  }
}

export function sistema_prefere_escuro() {
  return globalThis.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false;
}

export function e_escuro(tema) {
  return tema === 'escuro' || (tema === null && sistema_prefere_escuro());
}
