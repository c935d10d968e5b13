// The conversion screen's rules over its list of analysed files: file names,
// summaries, the targets every readable file shares, the default target, why
// converting is not yet possible, and how a reply of `analisar` joins the list.
// Plain module: it runs in the page and under `node --test` alike.

import { formata_duracao, formata_numero, formata_tamanho, traduz } from '../idioma.js';
import { categoria_do_alvo } from './opcoes.js';

// Display name of each target, in the targets' own order.
export const NOMES_FORMATO = Object.freeze({
  jpg: 'JPG',
  png: 'PNG',
  webp: 'WebP',
  tiff: 'TIFF',
  bmp: 'BMP',
  ico: 'ICO',
  mp3: 'MP3',
  m4a: 'M4A',
  wav: 'WAV',
  flac: 'FLAC',
  mp4: 'MP4',
  xlsx: 'XLSX',
  csv: 'CSV',
});

// Source formats that are text tables: they make the "everything as text"
// choice meaningful.
const FORMATOS_DE_TEXTO = new Set(['CSV', 'TSV', 'TXT']);
// Image formats the screens count with audio and video when FFmpeg is
// missing, although the program reads them itself (libheif), with FFmpeg only
// as the fallback for a file it cannot decode.
const FORMATOS_POR_FFMPEG = new Set(['HEIC', 'AVIF']);

const SEPARADOR = ' · ';
const VEZES = ' × ';

// The last piece of a path. Only "/" separates the pieces here: a backslash
// is an ordinary character of a Linux file name. Trailing slashes are
// ignored, and a text with no last piece comes back whole.
export function nome_do_arquivo(caminho) {
  const texto = String(caminho ?? '');
  const pedacos = texto.replace(/\/+$/, '').split('/');
  const ultimo = pedacos[pedacos.length - 1];
  return ultimo === '' ? texto : ultimo;
}

// The analyses that succeeded, in list order.
export function legiveis_da_lista(lista) {
  return lista.filter((item) => item.arquivo != null).map((item) => item.arquivo);
}

// The targets of the first readable file that every other one also has, in
// the first file's order.
export function alvos_comuns(legiveis) {
  if (legiveis.length === 0) return [];
  const [primeiro, ...outros] = legiveis;
  return primeiro.alvos.filter((alvo) => outros.every((a) => a.alvos.includes(alvo)));
}

export function alvo_atual(alvo_escolhido, comuns) {
  return alvo_escolhido != null && comuns.includes(alvo_escolhido) ? alvo_escolhido : null;
}

// The choice after the default rule: the first common target whenever the
// current choice is not common; an empty common set keeps the choice.
export function alvo_com_padrao(alvo_escolhido, comuns) {
  if (comuns.length === 0 || comuns.includes(alvo_escolhido)) return alvo_escolhido;
  return comuns[0];
}

// Why the main button cannot convert yet (a message id), or null.
export function motivo_bloqueio({ lendo, legiveis, comuns, atual }) {
  if (lendo) return 'falta-lendo';
  if (legiveis.length === 0) return 'falta-nenhum';
  if (comuns.length === 0) return 'falta-sem-comum';
  if (atual == null) return 'falta-formato';
  return null;
}

// Whether a readable file is held back for the missing FFmpeg: audio, video,
// or a HEIC or AVIF photo. The target does not matter.
export function falta_ffmpeg(temFfmpeg, legiveis) {
  if (temFfmpeg) return false;
  return legiveis.some(
    (a) => a.tipo === 'audio' || a.tipo === 'video' || FORMATOS_POR_FFMPEG.has(a.formato),
  );
}

export function de_tabela_texto(legiveis) {
  return legiveis.some((a) => FORMATOS_DE_TEXTO.has(a.formato));
}

// Columns of the target grid: up to four in one row, else rows of three.
export function colunas_dos_alvos(n) {
  return n <= 4 ? n : 3;
}

// The category the eyebrow names: the one the user came from, else the
// target's, else the first readable file's; null when none is known.
export function categoria_da_tela(tipo, atual, legiveis) {
  if (tipo != null) return tipo;
  if (atual != null) return categoria_do_alvo(atual);
  return legiveis.length > 0 ? legiveis[0].tipo : null;
}

// The one-line summary of a readable file.
export function resumo_arquivo(arquivo) {
  const pecas = [arquivo.formato, formata_tamanho(arquivo.bytes)];
  if (arquivo.largura && arquivo.altura) {
    pecas.push(`${formata_numero(arquivo.largura)}${VEZES}${formata_numero(arquivo.altura)}`);
  }
  if (arquivo.duracao) pecas.push(formata_duracao(arquivo.duracao));
  if (arquivo.codec && arquivo.tipo === 'video') pecas.push(arquivo.codec);
  if (Array.isArray(arquivo.abas) && arquivo.abas.length > 1) {
    pecas.push(traduz('res-abas', { n: arquivo.abas.length }));
  }
  return pecas.join(SEPARADOR);
}

// The heading: [message id, arguments].
export function titulo_da_tela(atual, legiveis) {
  if (atual == null) return ['conv-titulo-vazio', undefined];
  const formato = NOMES_FORMATO[atual];
  const n = legiveis.length;
  if (n === 1) return ['conv-titulo-um', { formato }];
  return ['conv-titulo-varios', { n, qtd: formata_numero(n), formato }];
}

// The footer's count line of the readable files.
export function texto_do_rodape(legiveis) {
  const n = legiveis.length;
  const bytes = legiveis.reduce((soma, a) => soma + (Number(a.bytes) || 0), 0);
  return traduz('rodape-arquivos', { n, qtd: formata_numero(n), tamanho: formata_tamanho(bytes) });
}

// The paths of a batch worth analysing: not yet listed, each once.
export function caminhos_novos(lista, caminhos) {
  const vistos = new Set(lista.map((item) => item.caminho));
  const novos = [];
  for (const caminho of caminhos) {
    if (typeof caminho !== 'string' || vistos.has(caminho)) continue;
    vistos.add(caminho);
    novos.push(caminho);
  }
  return novos;
}

// Joins the reply of the addition numbered `numero` to the list. Each item is
// kept with the number of the addition that analysed it: a path not listed is
// appended in reply order; a listed path analysed by an earlier addition takes
// this newer analysis in place; one analysed by a later addition keeps it, so
// an older reply that arrives late never replaces a newer one.
export function juntar_resposta(lista, resposta, numero) {
  const nova = [...lista];
  const posicao = new Map(nova.map((item, i) => [item.caminho, i]));
  for (const item of resposta) {
    if (!item || typeof item.caminho !== 'string') continue;
    const marcado = { ...item, arquivo: item.arquivo ?? null, erro: item.erro ?? null, leitura: numero };
    const i = posicao.get(item.caminho);
    if (i === undefined) {
      posicao.set(item.caminho, nova.length);
      nova.push(marcado);
    } else if (nova[i].leitura < numero) {
      nova[i] = marcado;
    }
  }
  return nova;
}
