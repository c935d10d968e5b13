// The options record of a conversion and the choices the options card offers
// for it. Plain module: no component, no page; only the texts are looked up
// (through `traduz`) when a list of choices is asked for.

import { traduz } from '../idioma.js';

// The record a conversion screen starts from; every request carries all seven
// fields, in this order.
export const OPCOES_PADRAO = Object.freeze({
  qualidade: 90,
  lado_maximo: null,
  metadados: 'manter',
  qualidade_audio: 'normal',
  tamanho_video: 'original',
  separador: 'ponto_e_virgula',
  tudo_texto: false,
});

export const QUALIDADE_MINIMA = 50;
export const QUALIDADE_MAXIMA = 100;

const CATEGORIA_POR_ALVO = Object.freeze({
  jpg: 'imagem',
  png: 'imagem',
  webp: 'imagem',
  tiff: 'imagem',
  bmp: 'imagem',
  ico: 'imagem',
  mp3: 'audio',
  m4a: 'audio',
  wav: 'audio',
  flac: 'audio',
  mp4: 'video',
});

// The category of a target: every target not named above (xlsx, csv) is a
// spreadsheet.
export function categoria_do_alvo(alvo) {
  return Object.hasOwn(CATEGORIA_POR_ALVO, alvo) ? CATEGORIA_POR_ALVO[alvo] : 'planilha';
}

// Columns of a grid of toggle buttons: as given, else one per choice up to 3.
export function colunas_da_grade(quantidade, colunas) {
  return colunas ?? Math.min(quantidade, 3);
}

// The verdict under the quality slider.
export function veredito_da_qualidade(qualidade) {
  if (qualidade >= 90) return 'op-q-alta';
  if (qualidade >= 75) return 'op-q-media';
  return 'op-q-baixa';
}

// A slider position (text or number) as the stored integer, kept within the
// slider's ends.
export function qualidade_do_controle(valor) {
  const numero = Math.round(Number(valor));
  if (!Number.isFinite(numero)) return OPCOES_PADRAO.qualidade;
  return Math.min(QUALIDADE_MAXIMA, Math.max(QUALIDADE_MINIMA, numero));
}

// What each image target shows of the card.
export const mostra_qualidade = (alvo) => alvo === 'jpg' || alvo === 'webp';
export const mostra_tamanho = (alvo) => categoria_do_alvo(alvo) === 'imagem' && alvo !== 'ico';
export const mostra_dados = (alvo) => alvo === 'jpg' || alvo === 'png' || alvo === 'webp';
export const mostra_fundo_branco = (alvo) => alvo === 'jpg' || alvo === 'bmp';

// The size grid stands for "no limit" with 0; the record keeps null.
export const lado_na_grade = (lado_maximo) => lado_maximo ?? 0;
export const lado_da_grade = (valor) => (valor === 0 ? null : valor);

// The lists of choices, [value, label, description], in the current language.
export function escolhas_de_tamanho() {
  return [
    [0, traduz('op-t-original'), traduz('op-t-original-d')],
    [3840, traduz('op-t-4k'), traduz('op-t-4k-d')],
    [2048, traduz('op-t-2048'), traduz('op-t-2048-d')],
    [1280, traduz('op-t-1280'), traduz('op-t-1280-d')],
  ];
}

export function escolhas_de_dados() {
  return [
    ['manter', traduz('op-d-manter'), traduz('op-d-manter-d')],
    ['sem_localizacao', traduz('op-d-sem-loc'), traduz('op-d-sem-loc-d')],
    ['nenhum', traduz('op-d-nenhum'), traduz('op-d-nenhum-d')],
  ];
}

// The three bit rates are the same text in every language.
export function escolhas_de_audio(alvo) {
  const alta = alvo === 'm4a' ? '256 kbit/s' : '320 kbit/s';
  return [
    ['menor', traduz('op-a-menor'), traduz('op-a-menor-d')],
    ['normal', traduz('op-a-normal'), '192 kbit/s'],
    ['alta', traduz('op-a-alta'), traduz('op-a-alta-d', { taxa: alta })],
  ];
}

export function escolhas_de_video() {
  return [
    ['original', traduz('op-v-original'), traduz('op-v-original-d')],
    ['ate1080', traduz('op-v-1080'), traduz('op-v-1080-d')],
    ['ate720', traduz('op-v-720'), traduz('op-v-720-d')],
  ];
}

export function escolhas_de_separador() {
  return [
    ['ponto_e_virgula', traduz('op-sep-pv'), traduz('op-sep-pv-d')],
    ['virgula', traduz('op-sep-v'), traduz('op-sep-v-d')],
  ];
}
