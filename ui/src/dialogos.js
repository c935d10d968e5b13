// The system's open dialog for input files and its folder dialog, reached
// through the window shell's dialog plug-in. Texts are looked up in the current
// language at the moment of each call.

import { abrir_dialogo } from './ponte.js';
import { traduz } from './idioma.js';

// Extensions each category's filter offers (lower case, no dot); 46 in all,
// none under two categories.
export const EXTENSOES_POR_CATEGORIA = Object.freeze({
  imagem: Object.freeze(['heic', 'heif', 'avif', 'webp', 'png', 'jpg', 'jpeg', 'jfif', 'tif', 'tiff', 'bmp', 'gif', 'ico']),
  audio: Object.freeze(['opus', 'ogg', 'oga', 'mp3', 'm4a', 'aac', 'wav', 'flac', 'wma', 'amr', 'aif', 'aiff']),
  video: Object.freeze(['mp4', 'm4v', 'mov', 'mkv', 'avi', 'wmv', 'flv', 'webm', '3gp', 'mts', 'm2ts', 'mpg', 'mpeg', 'vob']),
  planilha: Object.freeze(['csv', 'tsv', 'txt', 'xls', 'xlsx', 'xlsm', 'ods']),
});

const CATEGORIAS = Object.keys(EXTENSOES_POR_CATEGORIA);

function filtro_da_categoria(categoria) {
  return { name: traduz(`cat-${categoria}-nome`), extensions: [...EXTENSOES_POR_CATEGORIA[categoria]] };
}

function filtros(categoria) {
  if (categoria != null) {
    if (!Object.hasOwn(EXTENSOES_POR_CATEGORIA, categoria)) {
      throw new TypeError(`unknown file category: ${categoria}`);
    }
    return [filtro_da_categoria(categoria)];
  }
  const todas = CATEGORIAS.flatMap((c) => EXTENSOES_POR_CATEGORIA[c]);
  return [{ name: traduz('dlg-filtro-todos'), extensions: todas }, ...CATEGORIAS.map(filtro_da_categoria)];
}

// Several input files of a category ('imagem', 'audio', 'video', 'planilha'),
// or of any type for null. Resolves to a list of paths, empty on cancel.
export async function escolher_arquivos(categoria = null) {
  const opcoes = {
    multiple: true,
    directory: false,
    title: traduz('dlg-escolha'),
    filters: filtros(categoria),
  };
  const resposta = await abrir_dialogo(opcoes);
  if (resposta == null) return [];
  return Array.isArray(resposta) ? resposta : [resposta];
}

// One folder, under a title already in the current language. Resolves to its
// path, or null on cancel.
export async function escolher_pasta(titulo) {
  const resposta = await abrir_dialogo({ directory: true, multiple: false, title: titulo });
  return typeof resposta === 'string' ? resposta : null;
}
