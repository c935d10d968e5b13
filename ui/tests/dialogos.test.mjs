// Checks of the file and folder dialogs, ui/src/dialogos.js: the extension
// table, the filters and options handed to "plugin:dialog|open" through the
// page bridge, the normalised replies, and texts in the current language.
//
// The bridge the window puts into the page is replaced by a recorder; the real
// ponte.js and its dialog chunk run on top of it.
//
// Run from the repository root: node --test ui/tests/

import { describe, test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { FluentBundle, FluentResource } from '@fluent/bundle';

import { aplica_idioma, usar_catalogos } from '../src/idioma.js';

const PASTA_LOCALES = new URL('../../locales/', import.meta.url);
const CODIGOS = ['pt-BR', 'pt-PT', 'en', 'es', 'fr', 'de', 'it', 'ja', 'ar'];
const ler = (codigo, arquivo) => readFileSync(new URL(`${codigo}/${arquivo}`, PASTA_LOCALES), 'utf8');
const CATALOGOS = Object.fromEntries(
  CODIGOS.map((c) => [c, [ler(c, 'conversao-telas.ftl'), ler(c, 'conversao.ftl')]]),
);

// The page bridge: every invoke is recorded and answered by `responder`.
const chamadas = [];
let responder = async () => null;
globalThis.window = {
  __ponte: {
    invoke: (comando, args) => {
      chamadas.push([comando, args]);
      return responder(comando, args);
    },
  },
};

const { EXTENSOES_POR_CATEGORIA, escolher_arquivos, escolher_pasta } = await import('../src/dialogos.js');

const CATEGORIAS = ['imagem', 'audio', 'video', 'planilha'];
const EXTENSOES = {
  imagem: ['heic', 'heif', 'avif', 'webp', 'png', 'jpg', 'jpeg', 'jfif', 'tif', 'tiff', 'bmp', 'gif', 'ico'],
  audio: ['opus', 'ogg', 'oga', 'mp3', 'm4a', 'aac', 'wav', 'flac', 'wma', 'amr', 'aif', 'aiff'],
  video: ['mp4', 'm4v', 'mov', 'mkv', 'avi', 'wmv', 'flv', 'webm', '3gp', 'mts', 'm2ts', 'mpg', 'mpeg', 'vob'],
  planilha: ['csv', 'tsv', 'txt', 'xls', 'xlsx', 'xlsm', 'ods'],
};
const TODAS = CATEGORIAS.flatMap((c) => EXTENSOES[c]);

const TEXTOS = {
  'pt-BR': {
    titulo: 'Escolha os arquivos',
    todos: 'Fotos, áudios, vídeos e planilhas',
    imagem: 'Fotos e imagens',
    audio: 'Áudios',
    video: 'Vídeos',
    planilha: 'Planilhas',
  },
  en: {
    titulo: 'Choose the files',
    todos: 'Photos, audio, video and spreadsheets',
    imagem: 'Photos and images',
    audio: 'Audio',
    video: 'Video',
    planilha: 'Spreadsheets',
  },
};

// The one dialog call made since the last reset: its command and options.
function unica_chamada() {
  assert.equal(chamadas.length, 1, 'exactly one bridge call');
  const [comando, args] = chamadas[0];
  assert.equal(comando, 'plugin:dialog|open');
  assert.deepEqual(Object.keys(args), ['options']);
  return args.options;
}

beforeEach(() => {
  usar_catalogos(CATALOGOS);
  aplica_idioma('pt-BR', false);
  chamadas.length = 0;
  responder = async () => null;
});

describe('EXTENSOES_POR_CATEGORIA', () => {
  test('quatro categorias na ordem, 46 extensões em minúsculas e sem ponto, nenhuma repetida', () => {
    assert.deepEqual(Object.keys(EXTENSOES_POR_CATEGORIA), CATEGORIAS);
    for (const c of CATEGORIAS) assert.deepEqual([...EXTENSOES_POR_CATEGORIA[c]], EXTENSOES[c], c);
    const todas = CATEGORIAS.flatMap((c) => EXTENSOES_POR_CATEGORIA[c]);
    assert.equal(todas.length, 46);
    assert.equal(new Set(todas).size, 46);
    for (const e of todas) assert.match(e, /^[a-z0-9]+$/);
  });
});

describe('escolher_arquivos', () => {
  test('qualquer tipo: cinco filtros, o de 46 extensões primeiro, e só as quatro opções', async () => {
    await escolher_arquivos(null);
    const opcoes = unica_chamada();
    assert.deepEqual(Object.keys(opcoes).sort(), ['directory', 'filters', 'multiple', 'title']);
    assert.deepEqual(opcoes, {
      multiple: true,
      directory: false,
      title: TEXTOS['pt-BR'].titulo,
      filters: [
        { name: TEXTOS['pt-BR'].todos, extensions: TODAS },
        ...CATEGORIAS.map((c) => ({ name: TEXTOS['pt-BR'][c], extensions: EXTENSOES[c] })),
      ],
    });
  });

  test('sem argumento é o mesmo que qualquer tipo', async () => {
    await escolher_arquivos();
    assert.equal(unica_chamada().filters.length, 5);
  });

  for (const categoria of CATEGORIAS) {
    test(`${categoria}: um só filtro, com o nome e as extensões da categoria`, async () => {
      await escolher_arquivos(categoria);
      const opcoes = unica_chamada();
      assert.deepEqual(opcoes, {
        multiple: true,
        directory: false,
        title: TEXTOS['pt-BR'].titulo,
        filters: [{ name: TEXTOS['pt-BR'][categoria], extensions: EXTENSOES[categoria] }],
      });
    });
  }

  test('txt entra em planilhas e em todos os tipos; xlsb em filtro nenhum', async () => {
    await escolher_arquivos(null);
    const filtros = unica_chamada().filters;
    const com = (ext) => filtros.filter((f) => f.extensions.includes(ext)).map((f) => f.name);
    assert.deepEqual(com('txt'), [TEXTOS['pt-BR'].todos, TEXTOS['pt-BR'].planilha]);
    assert.deepEqual(com('xlsb'), []);
  });

  test('uma categoria desconhecida é recusada sem abrir diálogo', async () => {
    await assert.rejects(escolher_arquivos('documento'), TypeError);
    assert.equal(chamadas.length, 0);
  });

  const respostas = [
    ['cancelado (null)', null, []],
    ['resposta ausente', undefined, []],
    ['um caminho só', '/home/ana/foto.heic', ['/home/ana/foto.heic']],
    ['uma lista, na ordem do diálogo', ['/b/2.mp3', '/a/1.mp3'], ['/b/2.mp3', '/a/1.mp3']],
    ['uma lista vazia', [], []],
  ];
  for (const [nome, resposta, esperado] of respostas) {
    test(`resposta: ${nome}`, async () => {
      responder = async () => resposta;
      assert.deepEqual(await escolher_arquivos(null), esperado);
    });
  }

  test('uma falha do comando chega a quem chamou', async () => {
    const falha = new Error('dialog unavailable');
    responder = async () => {
      throw falha;
    };
    await assert.rejects(escolher_arquivos('audio'), (e) => e === falha);
  });
});

describe('escolher_pasta', () => {
  test('só directory, multiple e o título de quem chamou, sem tradução', async () => {
    await escolher_pasta('Pasta para os arquivos convertidos');
    const opcoes = unica_chamada();
    assert.deepEqual(Object.keys(opcoes).sort(), ['directory', 'multiple', 'title']);
    assert.deepEqual(opcoes, { directory: true, multiple: false, title: 'Pasta para os arquivos convertidos' });
  });

  const respostas = [
    ['uma pasta', '/home/ana/Fotos', '/home/ana/Fotos'],
    ['cancelado (null)', null, null],
    ['resposta ausente', undefined, null],
    ['uma lista vale como cancelado', ['/home/ana/Fotos'], null],
  ];
  for (const [nome, resposta, esperado] of respostas) {
    test(`resposta: ${nome}`, async () => {
      responder = async () => resposta;
      assert.equal(await escolher_pasta('título'), esperado);
    });
  }

  test('uma falha do comando chega a quem chamou', async () => {
    responder = async () => {
      throw new Error('dialog unavailable');
    };
    await assert.rejects(escolher_pasta('título'), /dialog unavailable/);
  });
});

describe('textos no idioma atual', () => {
  test('depois de trocar o idioma, o próximo diálogo vem no idioma novo', async () => {
    for (const codigo of ['en', 'pt-BR']) {
      aplica_idioma(codigo, false);
      chamadas.length = 0;
      await escolher_arquivos(null);
      const { title, filters } = unica_chamada();
      const t = TEXTOS[codigo];
      assert.equal(title, t.titulo, codigo);
      assert.deepEqual(
        filters.map((f) => f.name),
        [t.todos, t.imagem, t.audio, t.video, t.planilha],
        codigo,
      );
    }
  });

  test('em cada idioma, o título e os nomes dos filtros são os textos do catálogo desse idioma', async () => {
    const IDS = ['dlg-escolha', 'dlg-filtro-todos', ...CATEGORIAS.map((c) => `cat-${c}-nome`)];
    for (const codigo of CODIGOS) {
      const catalogo = new FluentBundle(codigo, { useIsolating: false });
      catalogo.addResource(new FluentResource(CATALOGOS[codigo][0]));
      const esperado = IDS.map((id) => catalogo.formatPattern(catalogo.getMessage(id).value));

      aplica_idioma(codigo, false);
      chamadas.length = 0;
      await escolher_arquivos(null);
      const { title, filters } = unica_chamada();
      assert.deepEqual([title, ...filters.map((f) => f.name)], esperado, codigo);
    }
  });
});
