// The four kinds of file the program converts, in the order the home screen
// shows them: the category code, a fixed list of example formats (never
// translated) and the line icon that stands for the category on the home
// cards, in the conversion screen's eyebrow and in its file and result rows.
import { AudioLines, FileQuestionMark, FileSpreadsheet, Film, Image } from 'lucide-react';

export const CATEGORIAS = Object.freeze([
  Object.freeze({ tipo: 'imagem', exemplos: 'HEIC · WebP · AVIF · PNG · JPG · TIFF · BMP · ICO', icone: Image }),
  Object.freeze({ tipo: 'audio', exemplos: 'OPUS · OGG · M4A · WMA · AMR · WAV · FLAC · MP3', icone: AudioLines }),
  Object.freeze({ tipo: 'video', exemplos: 'MOV · MKV · AVI · WMV · WEBM · 3GP · MTS · MP4', icone: Film }),
  Object.freeze({ tipo: 'planilha', exemplos: 'CSV · XLS · ODS · XLSX', icone: FileSpreadsheet }),
]);

// The icon of a category; a page with a question mark for anything else (no
// category, or a file whose analysis failed).
export function icone_da_categoria(tipo) {
  return CATEGORIAS.find((categoria) => categoria.tipo === tipo)?.icone ?? FileQuestionMark;
}
