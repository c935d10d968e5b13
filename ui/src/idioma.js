// The screens' language layer: the nine languages, the choice of the language
// at start and by the user, message lookup over the two Fluent catalogues of a
// language (the screens' conversao-telas.ftl, then the engine's conversao.ftl),
// and the number, size and duration formats of the screens.
//
// Plain ES module: it runs in the page and under `node --test` alike. The
// catalogue texts are handed in through `usar_catalogos` (the page does it from
// catalogos.js before the first render).

import { FluentBundle, FluentResource } from '@fluent/bundle';

// Web storage key of the language the user last chose in the select.
export const CHAVE_IDIOMA = 'idioma';

export const IDIOMA_PADRAO = 'pt-BR';

// (code, native name) in the order of the language select; the native names are
// never translated.
export const IDIOMAS = Object.freeze([
  Object.freeze(['pt-BR', 'Português (Brasil)']),
  Object.freeze(['pt-PT', 'Português (Portugal)']),
  Object.freeze(['en', 'English']),
  Object.freeze(['es', 'Español']),
  Object.freeze(['fr', 'Français']),
  Object.freeze(['de', 'Deutsch']),
  Object.freeze(['it', 'Italiano']),
  Object.freeze(['ja', '日本語']),
  Object.freeze(['ar', 'العربية']),
]);

// Locale tag of each language, for number formats and plural rules, both here
// and inside that language's Fluent bundle. Arabic keeps Latin digits.
export const LOCALE_POR_IDIOMA = Object.freeze({
  'pt-BR': 'pt-BR',
  'pt-PT': 'pt-PT',
  en: 'en-US',
  es: 'es',
  fr: 'fr',
  de: 'de',
  it: 'it',
  ja: 'ja',
  ar: 'ar-u-nu-latn',
});

// Second subtags that make Portuguese the European variant.
const REGIOES_PT_PT = new Set(['pt', 'ao', 'mz', 'cv', 'gw', 'st', 'tl']);
// Languages whose primary subtag is the code itself (a region is dropped).
const PRIMARIOS = new Set(['en', 'es', 'fr', 'de', 'it', 'ja', 'ar']);

const UNIDADES = ['bytes', 'KB', 'MB', 'GB', 'TB'];

// code -> [screens' catalogue text, engine catalogue text]
let catalogos = {};
// code -> FluentBundle, built on first use.
const pacotes = new Map();
// kind + locale tag -> Intl.NumberFormat
const formatadores = new Map();

let idioma_da_tela = IDIOMA_PADRAO;

// Replaces the catalogue texts ({ code: [telas, motor] }) and forgets the
// bundles built from the previous ones.
export function usar_catalogos(mapa) {
  catalogos = { ...mapa };
  pacotes.clear();
}

export function idioma_atual() {
  return idioma_da_tela;
}

// Any language tag (a stored value, the web view's language) to one of the nine
// codes.
export function normaliza_idioma(tag) {
  const texto = String(tag ?? '').trim().replace('_', '-').toLowerCase();
  const partes = texto.split('-');
  const primario = partes[0];
  const segundo = partes.length > 1 ? partes[1] : '';
  if (primario === '') return IDIOMA_PADRAO;
  if (primario === 'pt') return REGIOES_PT_PT.has(segundo) ? 'pt-PT' : 'pt-BR';
  if (PRIMARIOS.has(primario)) return primario;
  return 'en';
}

// The language the screens start in: the stored choice, else the web view's.
export function idioma_inicial() {
  let guardado = null;
  try {
    guardado = globalThis.localStorage.getItem(CHAVE_IDIOMA);
  } catch {
    guardado = null;
  }
  if (typeof guardado === 'string' && guardado !== '') return normaliza_idioma(guardado);
  const nav = globalThis.navigator;
  const tag = nav && typeof nav.language === 'string' ? nav.language : '';
  return normaliza_idioma(tag);
}

// Makes `codigo` current: the lookups, the html element's lang and dir, and,
// when the user chose it, the stored choice. Returns the code applied.
export function aplica_idioma(codigo, escolhido = false) {
  const idioma = normaliza_idioma(codigo);
  idioma_da_tela = idioma;
  const raiz = globalThis.document?.documentElement;
  if (raiz) {
    raiz.setAttribute('lang', idioma);
    raiz.setAttribute('dir', idioma === 'ar' ? 'rtl' : 'ltr');
  }
  if (escolhido) {
    try {
      globalThis.localStorage.setItem(CHAVE_IDIOMA, idioma);
    } catch {
      // Not remembered; the language still applies for this run.
    }
  }
  return idioma;
}

// Change handler of the title bar's language select: apply and store the
// choice, then hand the code to the root component's state setter.
export function trocar_idioma(codigo, definir_estado) {
  const idioma = aplica_idioma(codigo, true);
  definir_estado(idioma);
  return idioma;
}

// The Fluent bundle of a language, built once from its two catalogues.
export function pacote_do_idioma(codigo) {
  const pronto = pacotes.get(codigo);
  if (pronto) return pronto;
  const pacote = new FluentBundle(LOCALE_POR_IDIOMA[codigo] ?? codigo, { useIsolating: false });
  const erros = [];
  for (const texto of catalogos[codigo] ?? []) {
    erros.push(...pacote.addResource(new FluentResource(texto)));
  }
  if (erros.length > 0) console.error(`locales/${codigo}`, erros);
  pacotes.set(codigo, pacote);
  return pacote;
}

// The text of a message in the current language, else in pt-BR, else the id.
export function traduz(id, args) {
  const idiomas = idioma_da_tela === IDIOMA_PADRAO ? [IDIOMA_PADRAO] : [idioma_da_tela, IDIOMA_PADRAO];
  for (const codigo of idiomas) {
    const pacote = pacote_do_idioma(codigo);
    const mensagem = pacote.getMessage(id);
    if (mensagem && mensagem.value) {
      const erros = [];
      const texto = pacote.formatPattern(mensagem.value, args ?? null, erros);
      if (erros.length > 0) console.error(`locales/${codigo}: ${id}`, erros);
      return texto;
    }
  }
  return id;
}

const OPCOES_DE_NUMERO = {
  padrao: undefined,
  decimal: { minimumFractionDigits: 1, maximumFractionDigits: 1 },
};

// The current locale's number format of a kind, made once per locale.
function formatador(tipo) {
  const locale = LOCALE_POR_IDIOMA[idioma_da_tela] ?? LOCALE_POR_IDIOMA[IDIOMA_PADRAO];
  const chave = `${tipo}|${locale}`;
  let f = formatadores.get(chave);
  if (!f) {
    f = new Intl.NumberFormat(locale, OPCOES_DE_NUMERO[tipo]);
    formatadores.set(chave, f);
  }
  return f;
}

// A number in the current locale's standard format.
export function formata_numero(numero) {
  return formatador('padrao').format(numero);
}

// A number in the current locale's format with exactly one fraction digit.
export function formata_decimal(numero) {
  return formatador('decimal').format(numero);
}

// A byte count as a readable size: "512 bytes", "1.5 KB", "100 KB", "1,024 TB".
export function formata_tamanho(bytes) {
  let valor = bytes;
  let unidade = 0;
  while (valor >= 1024 && unidade < UNIDADES.length - 1) {
    valor /= 1024;
    unidade += 1;
  }
  if (unidade === 0) return traduz('tamanho-bytes', { n: bytes, qtd: formata_numero(bytes) });
  const numero = valor >= 100 ? formata_numero(Math.round(valor)) : formata_decimal(valor);
  return `${numero} ${UNIDADES[unidade]}`;
}

// Seconds as h:mm:ss, or m:ss below one hour.
export function formata_duracao(segundos) {
  const t = Math.round(segundos);
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  const s = String(t % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}
