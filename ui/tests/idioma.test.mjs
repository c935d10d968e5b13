// Checks of the screens' language layer, ui/src/idioma.js, with the real
// catalogues of locales/: normalising language tags, the start language, the
// html element's lang and dir, the stored choice, lookups with their fallbacks,
// plural choice in the nine languages, and the number, size and duration
// formats.
//
// Run from the repository root: node --test ui/tests/

import { describe, test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import {
  CHAVE_IDIOMA,
  IDIOMAS,
  IDIOMA_PADRAO,
  LOCALE_POR_IDIOMA,
  aplica_idioma,
  formata_decimal,
  formata_duracao,
  formata_numero,
  formata_tamanho,
  idioma_atual,
  idioma_inicial,
  normaliza_idioma,
  pacote_do_idioma,
  traduz,
  trocar_idioma,
  usar_catalogos,
} from '../src/idioma.js';

const PASTA_LOCALES = new URL('../../locales/', import.meta.url);
const CODIGOS = ['pt-BR', 'pt-PT', 'en', 'es', 'fr', 'de', 'it', 'ja', 'ar'];

function ler(codigo, arquivo) {
  return readFileSync(new URL(`${codigo}/${arquivo}`, PASTA_LOCALES), 'utf8');
}

const CATALOGOS = Object.fromEntries(
  CODIGOS.map((c) => [c, [ler(c, 'conversao-telas.ftl'), ler(c, 'conversao.ftl')]]),
);

// Arabic texts carry their own isolation marks around every placeable.
const FSI = '\u2068';
const PDI = '\u2069';
const iso = (texto) => `${FSI}${texto}${PDI}`;
const DIGITOS_NAO_LATINOS = /[\u0660-\u0669\u06F0-\u06F9]/;

// Runs `corpo` with the given page globals in place (a value of undefined
// removes the global), then puts the previous ones back.
function com_globais(globais, corpo) {
  const antes = new Map();
  for (const [nome, valor] of Object.entries(globais)) {
    antes.set(nome, Object.getOwnPropertyDescriptor(globalThis, nome));
    if (valor === undefined) delete globalThis[nome];
    else Object.defineProperty(globalThis, nome, { value: valor, configurable: true, writable: true });
  }
  try {
    return corpo();
  } finally {
    for (const [nome, descritor] of antes) {
      if (descritor) Object.defineProperty(globalThis, nome, descritor);
      else delete globalThis[nome];
    }
  }
}

function armazenamento_falso(inicial = {}) {
  const dados = new Map(Object.entries(inicial));
  return {
    dados,
    getItem: (k) => (dados.has(k) ? dados.get(k) : null),
    setItem: (k, v) => void dados.set(k, String(v)),
  };
}

const armazenamento_quebrado = {
  getItem() {
    throw new Error('SecurityError');
  },
  setItem() {
    throw new Error('QuotaExceededError');
  },
};

function documento_falso() {
  const atributos = new Map([['lang', 'pt-BR']]);
  return {
    atributos,
    documentElement: { setAttribute: (k, v) => void atributos.set(k, String(v)) },
  };
}

// Replaces console.error while `corpo` runs and returns what it received.
function capturar_console_error(corpo) {
  const chamadas = [];
  const original = console.error;
  console.error = (...args) => void chamadas.push(args);
  try {
    corpo();
  } finally {
    console.error = original;
  }
  return chamadas;
}

beforeEach(() => {
  usar_catalogos(CATALOGOS);
  aplica_idioma(IDIOMA_PADRAO, false);
});

describe('tabelas de idiomas', () => {
  test('nove idiomas na ordem do seletor, com o nome nativo e um locale cada', () => {
    assert.deepEqual(IDIOMAS.map(([c]) => c), CODIGOS);
    assert.deepEqual(
      IDIOMAS.map(([, nome]) => nome),
      ['Português (Brasil)', 'Português (Portugal)', 'English', 'Español', 'Français', 'Deutsch', 'Italiano', '日本語', 'العربية'],
    );
    assert.equal(IDIOMA_PADRAO, 'pt-BR');
    assert.equal(CHAVE_IDIOMA, 'idioma');
    assert.deepEqual(Object.keys(LOCALE_POR_IDIOMA), CODIGOS);
    assert.equal(LOCALE_POR_IDIOMA.en, 'en-US');
    assert.equal(LOCALE_POR_IDIOMA.ar, 'ar-u-nu-latn');
  });
});

describe('normaliza_idioma', () => {
  const casos = [
    ['pt-BR', 'pt-BR'],
    ['PT_br', 'pt-BR'],
    ['pt', 'pt-BR'],
    ['pt-AO', 'pt-PT'],
    ['pt-MZ', 'pt-PT'],
    ['pt-CV', 'pt-PT'],
    ['pt-GW', 'pt-PT'],
    ['pt-ST', 'pt-PT'],
    ['pt-TL', 'pt-PT'],
    ['pt_PT', 'pt-PT'],
    ['pt-PT', 'pt-PT'],
    ['pt-Latn-PT', 'pt-BR'],
    ['en-GB', 'en'],
    ['en_US_POSIX', 'en'],
    // Only the first underscore becomes a hyphen.
    ['pt_AO_x', 'pt-BR'],
    ['de-CH', 'de'],
    ['ar-EG', 'ar'],
    ['ja-JP', 'ja'],
    ['es', 'es'],
    ['fr-CA', 'fr'],
    ['it-IT', 'it'],
    ['  en-US\n', 'en'],
    ['zh-CN', 'en'],
    ['ru', 'en'],
    ['x', 'en'],
    ['', 'pt-BR'],
    ['   ', 'pt-BR'],
  ];
  for (const [tag, esperado] of casos) {
    test(`${JSON.stringify(tag)} -> ${esperado}`, () => {
      assert.equal(normaliza_idioma(tag), esperado);
    });
  }

  test('cada um dos nove códigos continua o mesmo', () => {
    for (const codigo of CODIGOS) assert.equal(normaliza_idioma(codigo), codigo);
  });
});

describe('idioma_inicial', () => {
  const casos = [
    { nome: 'a escolha guardada vence o idioma do navegador', armazenamento: { idioma: 'en' }, navegador: 'pt-BR', esperado: 'en' },
    { nome: 'o valor guardado é normalizado de novo', armazenamento: { idioma: 'pt_PT' }, navegador: 'en-US', esperado: 'pt-PT' },
    { nome: 'um valor guardado desconhecido vira en', armazenamento: { idioma: 'xx' }, navegador: 'pt-BR', esperado: 'en' },
    { nome: 'um valor guardado vazio conta como ausente', armazenamento: { idioma: '' }, navegador: 'de-CH', esperado: 'de' },
    { nome: 'sem valor guardado, o idioma do navegador', armazenamento: {}, navegador: 'ja-JP', esperado: 'ja' },
    { nome: 'sem valor guardado e navegador em português do Brasil', armazenamento: {}, navegador: 'pt-BR', esperado: 'pt-BR' },
    { nome: 'sem valor guardado e sem idioma do navegador', armazenamento: {}, navegador: null, esperado: 'pt-BR' },
  ];
  for (const { nome, armazenamento, navegador, esperado } of casos) {
    test(nome, () => {
      const loja = armazenamento_falso(armazenamento);
      const nav = navegador === null ? {} : { language: navegador };
      const obtido = com_globais({ localStorage: loja, navigator: nav }, () => idioma_inicial());
      assert.equal(obtido, esperado);
      assert.deepEqual(Object.fromEntries(loja.dados), armazenamento, 'the start language is not stored');
    });
  }

  test('a leitura que lança erro é engolida e vale o idioma do navegador', () => {
    const obtido = com_globais({ localStorage: armazenamento_quebrado, navigator: { language: 'fr-FR' } }, () =>
      idioma_inicial(),
    );
    assert.equal(obtido, 'fr');
  });

  test('o próprio acesso ao armazenamento lança erro', () => {
    const antes = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get() {
        throw new Error('SecurityError');
      },
    });
    try {
      assert.equal(com_globais({ navigator: { language: 'it' } }, () => idioma_inicial()), 'it');
    } finally {
      if (antes) Object.defineProperty(globalThis, 'localStorage', antes);
      else delete globalThis.localStorage;
    }
  });

  test('sem armazenamento nem navegador: pt-BR', () => {
    assert.equal(com_globais({ localStorage: undefined, navigator: undefined }, () => idioma_inicial()), 'pt-BR');
  });
});

describe('aplica_idioma e trocar_idioma', () => {
  for (const codigo of CODIGOS) {
    test(`${codigo}: idioma atual, lang e dir do html`, () => {
      const doc = documento_falso();
      com_globais({ document: doc, localStorage: armazenamento_falso() }, () => aplica_idioma(codigo, false));
      assert.equal(idioma_atual(), codigo);
      assert.equal(doc.atributos.get('lang'), codigo);
      assert.equal(doc.atributos.get('dir'), codigo === 'ar' ? 'rtl' : 'ltr');
    });
  }

  test('guarda o código só quando a pessoa escolheu', () => {
    const loja = armazenamento_falso();
    com_globais({ document: documento_falso(), localStorage: loja }, () => {
      aplica_idioma('de', false);
      assert.equal(loja.dados.has(CHAVE_IDIOMA), false);
      aplica_idioma('en', true);
    });
    assert.equal(loja.dados.get(CHAVE_IDIOMA), 'en');
  });

  test('uma falha ao guardar é engolida e o idioma vale assim mesmo', () => {
    const doc = documento_falso();
    com_globais({ document: doc, localStorage: armazenamento_quebrado }, () => aplica_idioma('ar', true));
    assert.equal(idioma_atual(), 'ar');
    assert.equal(doc.atributos.get('dir'), 'rtl');
  });

  test('sem document nem armazenamento só muda o idioma atual', () => {
    com_globais({ document: undefined, localStorage: undefined }, () => aplica_idioma('ja', true));
    assert.equal(idioma_atual(), 'ja');
    assert.equal(traduz('tb-idioma'), '言語');
  });

  test('trocar_idioma aplica, guarda e só depois entrega o código ao estado', () => {
    const loja = armazenamento_falso();
    const doc = documento_falso();
    const vistos = [];
    com_globais({ document: doc, localStorage: loja }, () =>
      trocar_idioma('en', (codigo) => vistos.push([codigo, idioma_atual(), doc.atributos.get('lang'), loja.getItem(CHAVE_IDIOMA)])),
    );
    assert.deepEqual(vistos, [['en', 'en', 'en', 'en']]);
  });
});

describe('pacote_do_idioma', () => {
  test('cada pacote é feito uma vez e usar_catalogos esvazia o cache', () => {
    const primeiro = pacote_do_idioma('en');
    assert.equal(pacote_do_idioma('en'), primeiro);
    usar_catalogos(CATALOGOS);
    assert.notEqual(pacote_do_idioma('en'), primeiro);
  });

  test('o locale do pacote é o da tabela', () => {
    for (const codigo of CODIGOS) assert.deepEqual(pacote_do_idioma(codigo).locales, [LOCALE_POR_IDIOMA[codigo]]);
  });

  test('os dois catálogos reais de cada idioma entram sem erro', () => {
    const erros = capturar_console_error(() => {
      for (const codigo of CODIGOS) pacote_do_idioma(codigo);
    });
    assert.deepEqual(erros, []);
    for (const codigo of CODIGOS) {
      const pacote = pacote_do_idioma(codigo);
      assert.ok(pacote.hasMessage('tb-idioma'), `${codigo}: screens' catalogue`);
      assert.ok(pacote.hasMessage('tamanho-bytes'), `${codigo}: engine catalogue`);
    }
  });

  test('erros ao juntar um catálogo vão ao console como uma entrada locales/<código>, e a primeira definição fica', () => {
    usar_catalogos({ 'pt-BR': ['a = primeiro\r\nb = bê\r\n', 'a = segundo\r\n'] });
    const erros = capturar_console_error(() => pacote_do_idioma('pt-BR'));
    assert.equal(erros.length, 1);
    assert.equal(erros[0][0], 'locales/pt-BR');
    assert.equal(traduz('a'), 'primeiro');
    assert.equal(traduz('b'), 'bê');
  });
});

describe('traduz', () => {
  test('texto no idioma atual, sem marcas de isolamento acrescentadas e sem CR', () => {
    const casos = [
      ['pt-BR', 'conv-titulo-um', { formato: 'PNG' }, 'Converter para PNG'],
      ['en', 'conv-titulo-um', { formato: 'PNG' }, 'Zeviziz to PNG'],
      ['de', 'conv-titulo-um', { formato: 'PNG' }, 'In PNG umwandeln'],
      ['ja', 'conv-titulo-um', { formato: 'PNG' }, 'PNG に変換'],
      ['ar', 'conv-titulo-um', { formato: 'PNG' }, `تحويل إلى ${iso('PNG')}`],
      ['en', 'tb-idioma', undefined, 'Language'],
      ['pt-PT', 'dlg-escolha', undefined, 'Escolha os ficheiros'],
    ];
    for (const [codigo, id, args, esperado] of casos) {
      aplica_idioma(codigo, false);
      assert.equal(traduz(id, args), esperado, `${codigo} ${id}`);
    }
  });

  test('uma mensagem que falta no idioma atual sai em pt-BR, formatada com o locale pt-BR', () => {
    const sem = (texto, ids) => texto.split('\r\n').filter((linha) => !ids.some((id) => linha.startsWith(`${id} =`))).join('\r\n');
    const [telas, motor] = CATALOGOS.en;
    usar_catalogos({ ...CATALOGOS, en: [sem(telas, ['conv-inicio', 'res-abas']), motor] });
    aplica_idioma('en', false);
    assert.equal(pacote_do_idioma('en').hasMessage('conv-inicio'), false);
    assert.equal(traduz('conv-inicio'), 'Início');
    assert.equal(traduz('res-abas', { n: 1234 }), '1.234 abas');
    assert.equal(traduz('conv-arquivos'), 'Files');
  });

  test('uma mensagem só com atributos, sem valor, também cai para pt-BR', () => {
    usar_catalogos({ 'pt-BR': ['rotulo = Rótulo\r\n'], en: ['rotulo =\r\n    .title = Label\r\n'] });
    aplica_idioma('en', false);
    assert.equal(traduz('rotulo'), 'Rótulo');
  });

  test('uma mensagem que não existe em catálogo nenhum sai como o próprio id', () => {
    for (const codigo of ['pt-BR', 'en', 'ar']) {
      aplica_idioma(codigo, false);
      assert.equal(traduz('nao-existe-em-lugar-nenhum'), 'nao-existe-em-lugar-nenhum');
    }
  });

  test('sem catálogos, todo texto é o id', () => {
    usar_catalogos({});
    aplica_idioma('en', false);
    assert.equal(traduz('tb-idioma'), 'tb-idioma');
  });

  test('um número mostrado pelo próprio pacote usa o formato do locale, com dígitos latinos em ar', () => {
    const casos = [
      ['pt-BR', '1.234 abas'],
      ['en', '1,234 sheets'],
      ['ar', `عدد الأوراق: ${iso('1,234')}`],
    ];
    for (const [codigo, esperado] of casos) {
      aplica_idioma(codigo, false);
      assert.equal(traduz('res-abas', { n: 1234 }), esperado, codigo);
    }
  });
});

describe('escolha do plural em cada idioma', () => {
  // rodape-arquivos with qtd 'Q' and tamanho 'T': the variant texts of each
  // language, and the variant each count must take.
  const N = [0, 1, 2, 3, 5, 11, 21, 100, 103];
  const exato = (um, outros) => ({ textos: { 1: um, other: outros }, chave: (n) => (n === 1 ? 1 : 'other') });
  const categoria = (um, outros) => ({ textos: { one: um, other: outros }, chave: (n) => (n === 1 ? 'one' : 'other') });
  const RODAPE = {
    'pt-BR': exato('Q arquivo · T', 'Q arquivos · T'),
    'pt-PT': exato('Q ficheiro · T', 'Q ficheiros · T'),
    fr: exato('Q fichier · T', 'Q fichiers · T'),
    en: categoria('Q file · T', 'Q files · T'),
    es: categoria('Q archivo · T', 'Q archivos · T'),
    de: categoria('Q Datei · T', 'Q Dateien · T'),
    it: categoria('Q file · T', 'Q file · T'),
    ja: { textos: { other: 'Q 個のファイル · T' }, chave: () => 'other' },
    ar: {
      textos: {
        one: `ملف واحد · ${iso('T')}`,
        two: `ملفان · ${iso('T')}`,
        few: `${iso('Q')} ملفات · ${iso('T')}`,
        other: `${iso('Q')} ملفًا · ${iso('T')}`,
      },
      // CLDR: 0 is zero and 11 is many, for which the file has no variant.
      chave: (n) => ({ 1: 'one', 2: 'two', 3: 'few', 5: 'few', 103: 'few' })[n] ?? 'other',
    },
  };

  for (const [codigo, { textos, chave }] of Object.entries(RODAPE)) {
    test(`rodape-arquivos em ${codigo}`, () => {
      aplica_idioma(codigo, false);
      const obtidos = N.map((n) => traduz('rodape-arquivos', { n, qtd: 'Q', tamanho: 'T' }));
      assert.deepEqual(obtidos, N.map((n) => textos[chave(n)]));
    });
  }

  test('conv-titulo-varios: em ar o 2 é escrito por extenso; em pt-BR vale sempre a variante padrão', () => {
    const args = (n) => ({ n, qtd: 'Q', formato: 'MP3' });
    aplica_idioma('ar', false);
    assert.deepEqual(
      [2, 3, 11].map((n) => traduz('conv-titulo-varios', args(n))),
      [`تحويل ملفين إلى ${iso('MP3')}`, `تحويل ${iso('Q')} ملفات إلى ${iso('MP3')}`, `تحويل ${iso('Q')} ملفًا إلى ${iso('MP3')}`],
    );
    aplica_idioma('pt-BR', false);
    for (const n of [1, 2, 5]) assert.equal(traduz('conv-titulo-varios', args(n)), 'Converter Q arquivos para MP3');
  });
});

describe('formata_numero e formata_decimal', () => {
  test('formato do locale atual', () => {
    const casos = [
      ['pt-BR', 1234567.5, '1.234.567,5', 1, '1,0'],
      ['en', 1234567.5, '1,234,567.5', 1, '1.0'],
      ['de', 1234567.5, '1.234.567,5', 2.25, '2,3'],
      ['en', 0.12345, '0.123', 0.04, '0.0'],
    ];
    for (const [codigo, numero, texto, decimal, texto_decimal] of casos) {
      aplica_idioma(codigo, false);
      assert.equal(formata_numero(numero), texto, `${codigo} ${numero}`);
      assert.equal(formata_decimal(decimal), texto_decimal, `${codigo} ${decimal}`);
    }
  });

  test('ar escreve dígitos latinos', () => {
    aplica_idioma('ar', false);
    for (const texto of [formata_numero(1234567890), formata_decimal(9876.5), formata_tamanho(5 * 1024 ** 3), formata_tamanho(987)]) {
      assert.doesNotMatch(texto, DIGITOS_NAO_LATINOS, texto);
      assert.match(texto, /[0-9]/, texto);
    }
    assert.equal(formata_numero(1234567890).replace(/[^0-9]/g, ''), '1234567890');
  });
});

describe('formata_tamanho', () => {
  const TABELAS = {
    en: [
      [0, '0 bytes'],
      [1, '1 byte'],
      [2, '2 bytes'],
      [1023, '1,023 bytes'],
      [1024, '1.0 KB'],
      [1536, '1.5 KB'],
      [102399, '100.0 KB'],
      [102400, '100 KB'],
      [1048575, '1,024 KB'],
      [1048576, '1.0 MB'],
      [1.5 * 1024 ** 3, '1.5 GB'],
      [1024 ** 4, '1.0 TB'],
      [2 ** 50, '1,024 TB'],
      [2 ** 60, '1,048,576 TB'],
    ],
    'pt-BR': [
      [0, '0 bytes'],
      [1, '1 byte'],
      [512, '512 bytes'],
      [1023, '1.023 bytes'],
      [1024, '1,0 KB'],
      [1536, '1,5 KB'],
      [102399, '100,0 KB'],
      [102400, '100 KB'],
      [1048575, '1.024 KB'],
      [1048576, '1,0 MB'],
      [2 ** 50, '1.024 TB'],
    ],
    fr: [
      [0, '0 octets'],
      [1, '1 octet'],
      [1536, '1,5 KB'],
    ],
    ar: [
      [1, `${iso('1')} بايت`],
      [512, `${iso('512')} بايت`],
      [1536, '1.5 KB'],
    ],
  };
  for (const [codigo, casos] of Object.entries(TABELAS)) {
    test(codigo, () => {
      aplica_idioma(codigo, false);
      assert.deepEqual(
        casos.map(([bytes]) => [bytes, formata_tamanho(bytes)]),
        casos,
      );
    });
  }
});

describe('formata_duracao', () => {
  const casos = [
    [0, '0:00'],
    [9, '0:09'],
    [59.4, '0:59'],
    [59.5, '1:00'],
    [61, '1:01'],
    [600, '10:00'],
    [3599.4, '59:59'],
    [3599.5, '1:00:00'],
    [3661, '1:01:01'],
    [36000, '10:00:00'],
    [90061, '25:01:01'],
  ];
  for (const codigo of ['en', 'pt-BR', 'ar']) {
    test(`${codigo}: os mesmos dígitos e dois-pontos`, () => {
      aplica_idioma(codigo, false);
      assert.deepEqual(
        casos.map(([s]) => [s, formata_duracao(s)]),
        casos,
      );
    });
  }
});
