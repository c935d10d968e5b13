// The program's window driven for real: WebKit's WebDriver starts the program
// on an X display of its own (Xvfb) with a window manager, the page is driven
// through the automation session and the X window is looked at with the X
// tools. Each group gets a fresh program with fresh XDG folders.
//
//   BRIVEL_PROGRAMA=build/app/brivel-zeviziz node --test app/tests/janela/
//
// Without BRIVEL_PROGRAMA every group is skipped. BRIVEL_CAPTURAS names a
// folder that keeps the screenshots and each group's program output.

import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as dormir } from 'node:timers/promises';

import {
  ENDERECO_PAGINA,
  MOTIVO_PULO,
  PASTA_CAPTURAS,
  TITULO,
  CLASSE,
  Mundo,
  Programa,
  abrirFonteDeArrasto,
  arrastar,
  capturarJanela,
  clicarNaTela,
  coresDistintas,
  descendentes,
  esperar,
  estadosJanela,
  gerarAudio,
  gerarImagem,
  gerarVideo,
  geometria,
  janelaExiste,
  lerPng,
  nomeExecutavel,
  moverPonteiro,
  observar,
  pontoNaTela,
  propriedade,
  sondar,
  vivo,
} from './apoio.mjs';

const ROTULO = { label: 'main' };

// A group with a program of its own, started before its tests and ended after
// them; a failing test's message carries the end of the program's output.
function comPrograma(nomeGrupo, { gerenciador = true, ambiente = () => ({}) } = {}) {
  const g = { mundo: null, programa: null };
  before(
    async () => {
      g.mundo = await Mundo.criar({ gerenciador });
      g.programa = await Programa.abrir(g.mundo, { ambiente: ambiente(g.mundo) });
    },
    { timeout: 90_000 },
  );
  after(
    async () => {
      guardarSaida(nomeGrupo, g.programa);
      await g.programa?.encerrar();
      await g.mundo?.encerrar();
    },
    { timeout: 60_000 },
  );
  g.it = (nome, opcoes, corpo) =>
    it(nome, opcoes, async (t) => {
      try {
        await corpo(t);
      } catch (e) {
        e.message += finalDaSaida(g.programa);
        throw e;
      }
    });
  return g;
}

function finalDaSaida(programa) {
  return programa ? `\n--- fim da saída do programa ---\n${programa.saida.slice(-3000)}` : '';
}

function guardarSaida(nome, programa) {
  if (!PASTA_CAPTURAS || !programa) return;
  fs.mkdirSync(PASTA_CAPTURAS, { recursive: true });
  fs.writeFileSync(path.join(PASTA_CAPTURAS, `saida-${nome}.txt`), programa.saida);
}

function semErro(resposta, oQue) {
  assert.ok(resposta && 'ok' in resposta, `${oQue} foi recusado: ${JSON.stringify(resposta)}`);
  return resposta.ok;
}

// The window as X has it and the page's viewport. Without a compositor GTK
// draws a thin solid frame around a window that has no system title bar (its
// resize border), so the X window may be larger than the content by the same
// border on every side; `borda` is that border, or null when the two do not
// fit that way.
async function medir(mundo, programa, id) {
  const g = await geometria(mundo, id);
  const [l, a] = await programa.executar('return [window.innerWidth, window.innerHeight];');
  const dl = g.largura - l;
  const da = g.altura - a;
  const borda = dl === da && dl % 2 === 0 && dl >= 0 && dl <= 32 ? dl / 2 : null;
  return { janela: [g.largura, g.altura], conteudo: [l, a], borda };
}

// Waits for the content (the page's viewport, and the X window less its
// border) to be `conteudo`; with `janela`, the X window itself too.
async function esperarConteudo(mundo, programa, id, conteudo, { janela, ms = 10_000 } = {}) {
  let visto;
  try {
    return await esperar(
      async () => {
        visto = await medir(mundo, programa, id);
        return (
          visto.borda !== null &&
          visto.conteudo[0] === conteudo[0] &&
          visto.conteudo[1] === conteudo[1] &&
          (!janela || (visto.janela[0] === janela[0] && visto.janela[1] === janela[1])) &&
          visto
        );
      },
      { ms, descricao: `o conteúdo com ${conteudo.join(' x ')}${janela ? ` e a janela com ${janela.join(' x ')}` : ''}` },
    );
  } catch (e) {
    e.message += `; visto por último: ${JSON.stringify(visto)}`;
    throw e;
  }
}

// The page as it is now: its address, a mark left in it and the moment its
// document began (a new document has another).
async function retrato(programa) {
  return programa.executar(
    'return { href: location.href, marca: window.__marcaTeste ?? null, origem: performance.timeOrigin };',
    [],
    3_000,
  );
}

// Brings the page back home when a case before left it elsewhere, and leaves
// a fresh mark in it.
async function paginaMarcada(programa) {
  const agora = await retrato(programa).catch(() => null);
  if (agora?.href !== ENDERECO_PAGINA) {
    await programa.comando('POST', 'url', { url: ENDERECO_PAGINA });
    await programa.esperarPagina();
  }
  const marca = randomUUID();
  await programa.executar('window.__marcaTeste = arguments[0]; return true;', [marca]);
  return retrato(programa);
}

// ---------------------------------------------------------------------------

describe('a página sob a política do programa', { skip: MOTIVO_PULO, timeout: 120_000 }, () => {
  const g = comPrograma('pagina');

  g.it('carrega do endereço do programa, roda o script da página e, sob demanda, o módulo da janela', { timeout: 40_000 }, async () => {
    const p = g.programa;
    const estado = await p.executar(`return {
      href: location.href,
      ponte: ['invoke', 'callback', 'deliver'].map((f) => typeof (window.__ponte || {})[f]),
      barra: document.querySelector('header.titlebar .wordmark')?.textContent ?? null,
      modulos: Array.from(document.scripts).map((s) => [s.type, s.src]),
    };`);
    assert.equal(estado.href, ENDERECO_PAGINA);
    assert.deepEqual(estado.ponte, ['function', 'function', 'function']);
    assert.equal(estado.barra, 'Brivel Zeviziz', 'o script da página não desenhou a barra de título');
    assert.ok(estado.modulos.length > 0, 'a página não tem script');
    for (const [tipo, src] of estado.modulos) {
      assert.equal(tipo, 'module');
      assert.match(src, /^brivel:\/\/app\/.+\.js$/);
    }

    // The window buttons live in a chunk of their own, fetched on the first
    // press: the maximise button maximises the real window, and restores it.
    const id = await p.janela();
    for (const maximizada of [true, false]) {
      await p.executar("document.querySelector('.winctl button:nth-child(2)').click(); return true;");
      await esperar(
        async () => {
          const estados = await estadosJanela(g.mundo, id);
          return estados.includes('_NET_WM_STATE_MAXIMIZED_VERT') === maximizada && estados;
        },
        { ms: 10_000, descricao: maximizada ? 'a janela maximizada pelo botão' : 'a janela restaurada pelo botão' },
      );
    }

    // WebKit keeps resource timing for HTTP only, so this list is empty under
    // the program's scheme; whatever it lists must still be the program's.
    const recursos = await p.executar("return performance.getEntriesByType('resource').map((e) => e.name);");
    const deFora = recursos.filter((n) => !n.startsWith('brivel://app/'));
    assert.deepEqual(deFora, [], 'recursos vindos de fora do programa');
  });

  g.it('a saída traz o console da página e nenhuma violação da política', { timeout: 30_000 }, async () => {
    const p = g.programa;
    const marca = `console-${randomUUID()}`;
    await p.executar('console.log(arguments[0]); return true;', [marca]);
    await esperar(() => p.saida.includes(marca), {
      ms: 10_000,
      descricao: 'a mensagem do console da página na saída do programa',
    });
    const violacoes = p.saida
      .split('\n')
      .filter((l) => /SECURITY ERROR|Refused to|Content[- ]Security[- ]Policy/i.test(l));
    assert.deepEqual(violacoes, []);
  });

  g.it('um script escrito na página é recusado pela política e a recusa aparece na saída', { timeout: 30_000 }, async () => {
    const p = g.programa;
    const antes = p.saida.length;
    const r = await p.executarAssincrono(`const fim = arguments[0];
      const vistos = [];
      document.addEventListener('securitypolicyviolation', (e) => {
        vistos.push(e.violatedDirective);
        fim({ rodou: window.__scriptEscritoRodou === true, vistos });
      });
      const s = document.createElement('script');
      s.textContent = 'window.__scriptEscritoRodou = true;';
      document.head.appendChild(s);
      setTimeout(() => fim({ rodou: window.__scriptEscritoRodou === true, vistos }), 5000);`);
    assert.equal(r.rodou, false, 'um script escrito na página rodou');
    assert.ok(r.vistos.length > 0, 'a página não recebeu o aviso de violação');
    await esperar(() => /SECURITY ERROR|Refused to/i.test(p.saida.slice(antes)), {
      ms: 10_000,
      descricao: 'a recusa do script na saída do programa',
    });
  });
});

// ---------------------------------------------------------------------------

describe('a ponte entre a página e o programa', { skip: MOTIVO_PULO, timeout: 120_000 }, () => {
  // Under automation the tests answer the open dialogs through this file.
  const respostaDoDialogo = (mundo) => path.join(mundo.raiz, 'dialogo.json');
  const g = comPrograma('ponte', { ambiente: (mundo) => ({ BRIVEL_DIALOGOS_DE_TESTE: respostaDoDialogo(mundo) }) });

  g.it('o diálogo de abrir responde com o que os testes escolheram, na forma que as opções pedem', { timeout: 30_000 }, async () => {
    const casos = [
      { escolha: ['/tmp/a "b".png', '/tmp/ç.jpg'], opcoes: { multiple: true }, resposta: ['/tmp/a "b".png', '/tmp/ç.jpg'] },
      { escolha: '/tmp/só.png', opcoes: { multiple: true }, resposta: ['/tmp/só.png'] },
      { escolha: ['/home/u/pasta'], opcoes: { directory: true }, resposta: '/home/u/pasta' },
      { escolha: null, opcoes: { multiple: true }, resposta: null },
    ];
    for (const caso of casos) {
      fs.writeFileSync(respostaDoDialogo(g.mundo), JSON.stringify(caso.escolha));
      const r = await g.programa.invocar('plugin:dialog|open', { options: caso.opcoes });
      assert.deepEqual(r, { ok: caso.resposta }, JSON.stringify(caso));
    }
  });

  g.it('sobre vai e volta com a versão e o FFmpeg achado no PATH', { timeout: 30_000 }, async () => {
    const sobre = semErro(await g.programa.invocar('sobre', {}), 'sobre');
    assert.deepEqual(sobre, { versao: '0.1.1', tem_ffmpeg: true });
  });

  g.it('callback dá um número novo a cada função', { timeout: 30_000 }, async () => {
    const [a, b] = await g.programa.executar('return [window.__ponte.callback(() => {}), window.__ponte.callback(() => {})];');
    assert.equal(typeof a, 'number');
    assert.equal(typeof b, 'number');
    assert.notEqual(a, b);
  });

  g.it('argumentos que a ponte não leva são recusados na hora, com um texto curto, e a janela segue atendendo', { timeout: 120_000 }, async () => {
    // Each argument is made in the page, where functions, symbols and
    // elements exist; each call is given 30 s to settle.
    const resultado = await g.programa.executarAssincrono(
      `const fim = arguments[0];
       const fundo = (n) => { let o = {}; for (let i = 0; i < n; i++) o = { o }; return o; };
       const ciclo = () => { const o = { a: [] }; o.a.push(o); return o; };
       const casos = {
         funcao: { caminho: () => '/tmp' },
         simbolo: { caminho: Symbol('x') },
         elemento: { caminho: document.body },
         ciclo: ciclo(),
         fundo: fundo(200_000),
         grande: { caminho: 'x'.repeat(100 * 1024 * 1024) },
       };
       const saida = {};
       const assentar = (p) => Promise.race([
         Promise.resolve(p).then((v) => ({ ok: v }), (e) => ({ err: e })),
         new Promise((r) => setTimeout(() => r({ pendente: true }), 30_000)),
       ]);
       (async () => {
         for (const [nome, args] of Object.entries(casos)) {
           let p;
           try { p = window.__ponte.invoke('listar_pasta', args); } catch (e) { saida[nome] = { lancou: String(e) }; continue; }
           const r = await assentar(p);
           saida[nome] = 'err' in r ? { err: typeof r.err === 'string' ? r.err : typeof r.err } : r;
         }
         fim(saida);
       })();`,
      [],
      240_000,
    );
    const motivos = {
      funcao: 'a function',
      simbolo: 'a symbol',
      elemento: 'an object that is not plain data',
      ciclo: 'a cycle',
      fundo: 'nesting deeper than 100 levels',
      grande: 'more than 16777216 characters',
    };
    for (const [nome, motivo] of Object.entries(motivos)) {
      assert.deepEqual(resultado[nome], { err: `arguments cannot be carried by the bridge: ${motivo}` }, nome);
    }
    // Thousands of long paths still go.
    const caminhos = Array.from({ length: 3000 }, (_, i) => `/tmp/${'p'.repeat(1000)}/${i}.png`);
    const analise = semErro(await g.programa.invocar('analisar', { caminhos }), 'analisar de 3000 caminhos');
    assert.equal(analise.length, caminhos.length);
    assert.equal(analise[2999].caminho, caminhos[2999]);
    assert.deepEqual(semErro(await g.programa.invocar('sobre', {}), 'sobre'), { versao: '0.1.1', tem_ffmpeg: true });
  });

  const recusas = [
    { cmd: 'plugin:dialog|message', args: {}, texto: 'Command plugin:dialog|message not allowed by ACL' },
    {
      cmd: 'plugin:window|set_title',
      args: { ...ROTULO, value: 'Outro título' },
      texto: 'Command plugin:window|set_title not allowed by ACL',
    },
  ];
  for (const caso of recusas) {
    g.it(`${caso.cmd} é recusado com o texto exato`, { timeout: 30_000 }, async () => {
      const r = await g.programa.invocar(caso.cmd, caso.args);
      assert.deepEqual(r, { err: caso.texto });
      // Nothing of it happened: the window and the page keep their title.
      const id = await g.programa.janela();
      assert.match(await propriedade(g.mundo, id, '_NET_WM_NAME'), new RegExp(`= "${TITULO}"$`, 'm'));
      assert.equal(await g.programa.executar('return document.title;'), TITULO);
    });
  }
});

// ---------------------------------------------------------------------------

describe('a janela real', { skip: MOTIVO_PULO, timeout: 180_000 }, () => {
  const g = comPrograma('janela');
  let id;
  let borda;

  g.it('abre com 1280 x 800 de conteúdo, sem barra de título do sistema, com título e classe do programa', { timeout: 30_000 }, async () => {
    id = await g.programa.janela();
    ({ borda } = await esperarConteudo(g.mundo, g.programa, id, [1280, 800]));
    assert.ok(borda <= 8, `borda de ${borda} px em volta do conteúdo`);
    assert.match(await propriedade(g.mundo, id, 'WM_CLASS'), new RegExp(`"${CLASSE}"`));
    // The window manager draws no frame around it.
    const extensoes = await esperar(() => propriedade(g.mundo, id, '_NET_FRAME_EXTENTS'), {
      ms: 5_000,
      descricao: '_NET_FRAME_EXTENTS',
    });
    assert.match(extensoes, /= 0, 0, 0, 0$/m);
    assert.match(await propriedade(g.mundo, id, '_MOTIF_WM_HINTS'), /= 0x2, 0x0,/);
    const acoes = await propriedade(g.mundo, id, '_NET_WM_ALLOWED_ACTIONS');
    for (const acao of ['RESIZE', 'MAXIMIZE_HORZ', 'MAXIMIZE_VERT', 'MINIMIZE', 'CLOSE']) {
      assert.match(acoes, new RegExp(`_NET_WM_ACTION_${acao}\\b`), `o gerenciador não permite ${acao}`);
    }
  });

  g.it('toggle_maximize maximiza e, de novo, restaura', { timeout: 40_000 }, async () => {
    const passos = [
      { maximizada: true, conteudo: [1920, 1080], janela: [1920, 1080] },
      { maximizada: false, conteudo: [1280, 800], janela: [1280 + 2 * borda, 800 + 2 * borda] },
    ];
    for (const passo of passos) {
      semErro(await g.programa.invocar('plugin:window|toggle_maximize', ROTULO), 'toggle_maximize');
      await esperar(
        async () => {
          const estados = await estadosJanela(g.mundo, id);
          const tem = ['_NET_WM_STATE_MAXIMIZED_VERT', '_NET_WM_STATE_MAXIMIZED_HORZ'].map((s) => estados.includes(s));
          return tem.every((t) => t === passo.maximizada) && estados;
        },
        { ms: 10_000, descricao: passo.maximizada ? 'a janela maximizada' : 'a janela restaurada' },
      );
      await esperarConteudo(g.mundo, g.programa, id, passo.conteudo, { janela: passo.janela });
    }
  });

  g.it('muda de tamanho, mas o conteúdo não fica menor que 1024 x 560', { timeout: 40_000 }, async () => {
    const dicas = await propriedade(g.mundo, id, 'WM_NORMAL_HINTS');
    const minimo = /minimum size: (\d+) by (\d+)/.exec(dicas);
    assert.ok(minimo, `sem tamanho mínimo nas dicas: ${dicas}`);
    assert.deepEqual([Number(minimo[1]) - 2 * borda, Number(minimo[2]) - 2 * borda], [1024, 560]);

    // Sizes of content; the request to X adds the border.
    const casos = [
      { pede: [1100, 700], espera: [1100, 700] },
      { pede: [800, 400], espera: [1024, 560] },
      { pede: [1024, 560], espera: [1024, 560] },
      { pede: [1280, 800], espera: [1280, 800] },
    ];
    for (const { pede, espera } of casos) {
      await g.mundo.x('xdotool', ['windowsize', id, String(pede[0] + 2 * borda), String(pede[1] + 2 * borda)]);
      await esperarConteudo(g.mundo, g.programa, id, espera, {
        janela: [espera[0] + 2 * borda, espera[1] + 2 * borda],
      }).catch((e) => {
        e.message = `ao pedir ${pede.join(' x ')}: ${e.message}`;
        throw e;
      });
    }
  });

  g.it('minimize minimiza a janela', { timeout: 30_000 }, async () => {
    semErro(await g.programa.invocar('plugin:window|minimize', ROTULO), 'minimize');
    await esperar(
      async () => (await estadosJanela(g.mundo, id)).includes('_NET_WM_STATE_HIDDEN') && !(await geometria(g.mundo, id)).mapeada,
      { ms: 10_000, descricao: 'a janela minimizada (_NET_WM_STATE_HIDDEN, desmapeada)' },
    );
  });

  g.it('close fecha a janela e termina o programa com seus processos', { timeout: 30_000 }, async () => {
    const p = g.programa;
    const filhos = descendentes(p.pid).map((s) => s.pid);
    await p.dispararDepois("window.__ponte.invoke('plugin:window|close', { label: 'main' });");
    await esperar(() => !vivo(p.pid), { ms: 5_000, descricao: 'o fim do processo do programa' });
    await esperar(() => filhos.every((f) => !vivo(f)), { ms: 5_000, descricao: 'o fim dos processos do programa' });
    assert.equal(await janelaExiste(g.mundo, id), false, 'a janela X ficou');
  });
});

// ---------------------------------------------------------------------------

describe('a barra de título sob o mouse de verdade', { skip: MOTIVO_PULO, timeout: 180_000 }, () => {
  const g = comPrograma('barra');
  const MAXIMIZADA = ['_NET_WM_STATE_MAXIMIZED_VERT', '_NET_WM_STATE_MAXIMIZED_HORZ'];

  // A screen point on the bar's own background: midway between the chip and
  // the controls, which the bar itself, not a child of it, holds.
  async function fundoDaBarra(id) {
    const ponto = await g.programa.executar(`
      const barra = document.querySelector('header.titlebar');
      const chip = barra.querySelector('.src-chip').getBoundingClientRect();
      const acoes = barra.querySelector('.tb-actions').getBoundingClientRect();
      const b = barra.getBoundingClientRect();
      const x = (chip.right + acoes.left) / 2;
      const y = b.top + b.height / 2;
      return document.elementFromPoint(x, y) === barra ? { x, y } : null;`);
    assert.ok(ponto, 'nenhum ponto vazio na barra');
    return pontoNaTela(g.mundo, g.programa, id, ponto.x, ponto.y);
  }

  async function esperarMaximizada(id, sim) {
    await esperar(
      async () => {
        const estados = await estadosJanela(g.mundo, id);
        return MAXIMIZADA.every((s) => estados.includes(s) === sim);
      },
      { ms: 10_000, descricao: sim ? 'a janela maximizada' : 'a janela restaurada' },
    );
  }

  g.it('um duplo clique no fundo da barra maximiza, e outro restaura', { timeout: 40_000 }, async () => {
    const id = await g.programa.janela();
    await clicarNaTela(g.mundo, await fundoDaBarra(id), { vezes: 2 });
    await esperarMaximizada(id, true);
    await esperarConteudo(g.mundo, g.programa, id, [1920, 1080], { janela: [1920, 1080] });
    await clicarNaTela(g.mundo, await fundoDaBarra(id), { vezes: 2 });
    await esperarMaximizada(id, false);
    await esperarConteudo(g.mundo, g.programa, id, [1280, 800]);
  });

  g.it('apertar e arrastar a barra move a janela com o ponteiro', { timeout: 40_000 }, async () => {
    const id = await g.programa.janela();
    const antes = await geometria(g.mundo, id);
    const de = await fundoDaBarra(id);
    const mover = (x, y) => moverPonteiro(g.mundo, { x, y });
    await mover(de.x, de.y);
    await g.mundo.x('xdotool', ['mousedown', '1']);
    for (let i = 1; i <= 10; i++) {
      await mover(de.x - 15 * i, de.y + 9 * i);
      await dormir(30);
    }
    // The page asks for the move a moment after the press, later still on a
    // busy machine: the button stays down, and the pointer stirs at the end
    // point, until the window has followed it.
    const fim = { x: de.x - 150, y: de.y + 90 };
    const lugar = async () => {
      const agora = await geometria(g.mundo, id);
      return agora.x === antes.x - 150 && agora.y === antes.y + 90 && agora;
    };
    await esperar(
      async () => {
        await mover(fim.x + 1, fim.y);
        await mover(fim.x, fim.y);
        return lugar();
      },
      { ms: 10_000, descricao: 'a janela 150 px à esquerda e 90 px abaixo' },
    );
    await g.mundo.x('xdotool', ['mouseup', '1']);
    const depois = await esperar(lugar, { ms: 5_000, descricao: 'a janela onde foi solta' });
    assert.deepEqual([depois.largura, depois.altura], [antes.largura, antes.altura]);
    assert.ok(!(await estadosJanela(g.mundo, id)).some((s) => MAXIMIZADA.includes(s)), 'a janela maximizou');
  });

  g.it('um clique simples na barra não move a janela, e o clique seguinte chega à página', { timeout: 40_000 }, async () => {
    const id = await g.programa.janela();
    const antes = await geometria(g.mundo, id);
    await clicarNaTela(g.mundo, await fundoDaBarra(id));
    const escuro = () => g.programa.executar("return document.documentElement.classList.contains('dark');");
    const era = await escuro();
    const b = await g.programa.executar(
      "const r = document.querySelector('header.titlebar .tb-actions > button.tb-btn').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };",
    );
    await clicarNaTela(g.mundo, await pontoNaTela(g.mundo, g.programa, id, b.x, b.y));
    await esperar(async () => (await escuro()) !== era, { ms: 5_000, descricao: 'o tema trocado pelo clique no botão' });
    const depois = await geometria(g.mundo, id);
    assert.deepEqual([depois.x, depois.y], [antes.x, antes.y]);
  });
});

// ---------------------------------------------------------------------------

describe('eventos de progresso de uma conversão real', { skip: MOTIVO_PULO, timeout: 240_000 }, () => {
  const g = comPrograma('progresso');

  function conferirEventos(eventos, assinatura, arquivo) {
    assert.ok(eventos.length > 0, 'nenhum evento de progresso chegou');
    let anterior = -1;
    for (const e of eventos) {
      assert.equal(e.event, 'progresso');
      assert.equal(e.id, assinatura);
      const { indice, total, arquivo: nome, fracao } = e.payload;
      assert.deepEqual({ indice, total, arquivo: nome }, { indice: 0, total: 1, arquivo });
      assert.ok(fracao >= 0 && fracao <= 1, `fração fora de 0..1: ${fracao}`);
      assert.ok(fracao >= anterior, `a fração voltou: ${anterior} -> ${fracao}`);
      anterior = fracao;
    }
    assert.equal(eventos.at(-1).payload.fracao, 1);
  }

  async function converterTom(p, tom) {
    const relatorio = semErro(await p.invocar('converter', { pedido: { arquivos: [tom], alvo: 'mp3' } }, 120_000), 'converter');
    assert.equal(relatorio.cancelado, false);
    assert.equal(relatorio.itens.length, 1);
    const [item] = relatorio.itens;
    assert.equal(item.erro ?? null, null, `a conversão falhou: ${JSON.stringify(item)}`);
    const saida = item.saidas[0].caminho;
    assert.equal(path.dirname(saida), path.dirname(tom));
    const sonda = await sondar(saida);
    assert.equal(sonda.formato, 'mp3');
    assert.ok(Math.abs(sonda.duracao - 3) < 0.3, `duração ${sonda.duracao}`);
    return saida;
  }

  async function eventosAteOFim(p, assinatura) {
    return esperar(
      async () => {
        const l = await p.eventos(assinatura);
        return l && l.some((e) => e.payload?.fracao === 1) && l;
      },
      { ms: 10_000, descricao: 'o evento de progresso com fração 1' },
    );
  }

  g.it('chega ao handler assinado até a fração 1; unlisten encerra a assinatura', { timeout: 200_000 }, async () => {
    const p = g.programa;
    const tom = await gerarAudio(g.mundo.pastas.arquivos, 'tom.wav', 3);

    const primeira = semErro(await p.assinar('progresso'), 'plugin:event|listen');
    assert.equal(typeof primeira, 'number');
    const saida1 = await converterTom(p, tom);
    const eventos1 = await eventosAteOFim(p, primeira);
    conferirEventos(eventos1, primeira, 'tom.wav');

    semErro(await p.invocar('plugin:event|unlisten', { event: 'progresso', eventId: primeira }), 'plugin:event|unlisten');
    const segunda = semErro(await p.assinar('progresso'), 'plugin:event|listen');
    assert.notEqual(segunda, primeira);
    const saida2 = await converterTom(p, tom);
    assert.notEqual(saida2, saida1, 'a segunda conversão escreveu sobre a primeira');
    conferirEventos(await eventosAteOFim(p, segunda), segunda, 'tom.wav');
    assert.equal((await p.eventos(primeira)).length, eventos1.length, 'a assinatura encerrada ainda recebeu eventos');
  });
});

// ---------------------------------------------------------------------------

describe('o armazenamento da página sobrevive a um novo início', { skip: MOTIVO_PULO, timeout: 300_000 }, () => {
  const fecharJanela = (p) => p.dispararDepois("window.__ponte.invoke('plugin:window|close', { label: 'main' });");

  // WebKit writes localStorage to disk in batches; this waits until the value
  // is in the files under the program's data folder.
  function esperarGravado(pasta, valor) {
    const procurados = [Buffer.from(valor, 'utf16le'), Buffer.from(valor, 'utf8')];
    const arquivos = (dir) =>
      fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
        e.isDirectory() ? arquivos(path.join(dir, e.name)) : [path.join(dir, e.name)],
      );
    return esperar(
      () => arquivos(pasta).some((f) => procurados.some((b) => fs.readFileSync(f).includes(b))),
      { ms: 15_000, descricao: `"${valor}" gravado em ${pasta}` },
    );
  }

  it('tema = escuro, gravado, volta depois de fechar a janela e abrir de novo', { timeout: 100_000 }, async () => {
    const mundo = await Mundo.criar();
    const pasta = path.join(mundo.pastas.dados, 'brivel-zeviziz');
    let p;
    try {
      p = await Programa.abrir(mundo);
      await p.executar("localStorage.setItem('tema', 'escuro'); return true;");
      assert.equal(await p.executar("return localStorage.getItem('tema');"), 'escuro');
      await esperarGravado(pasta, 'escuro');
      await fecharJanela(p);
      await esperar(() => !vivo(p.pid), { ms: 10_000, descricao: 'o fim do primeiro programa' });
      await p.encerrar();
      assert.ok(fs.existsSync(pasta) && fs.readdirSync(pasta).length > 0, `nada em ${pasta}`);

      p = await Programa.abrir(mundo);
      assert.equal(await p.executar("return localStorage.getItem('tema');"), 'escuro');
    } catch (e) {
      e.message += finalDaSaida(p);
      throw e;
    } finally {
      await p?.encerrar();
      await mundo.encerrar();
    }
  });
});

// ---------------------------------------------------------------------------

describe('a página não sai do endereço do programa', { skip: MOTIVO_PULO, timeout: 300_000 }, () => {
  const g = comPrograma('endereco');
  // A listener on loopback that counts whoever reaches it: no refused
  // navigation may even connect.
  let servidor;
  let conexoes = 0;
  let porta;
  before(async () => {
    servidor = net.createServer((s) => {
      conexoes++;
      s.destroy();
    });
    await new Promise((r) => servidor.listen(0, '127.0.0.1', r));
    porta = servidor.address().port;
  });
  after(() => new Promise((r) => (servidor ? servidor.close(r) : r())));

  async function quantasJanelas() {
    const ids = await g.mundo
      .x('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(g.programa.pid), '--name', '.'])
      .then((s) => s.split('\n').filter(Boolean))
      .catch(() => null);
    // xdotool's search fails outright when a window goes away while it walks
    // the tree (the drag source's do): that says nothing about ours.
    return ids?.length ?? null;
  }

  // Watches for a while for any sign that the page moved: another address, a
  // new document, a connection out, another window or browsing context.
  async function conferirQueFicou(antes, janelasAntes) {
    const mudou = async () => {
      const agora = await retrato(g.programa).catch((e) => ({ erro: e.message }));
      const handles = await g.programa.comando('GET', 'window/handles', undefined, 3_000).catch(() => null);
      const sinais = {
        agora,
        conexoes,
        handles: handles?.length,
        janelas: await quantasJanelas(),
      };
      const igual =
        agora.href === antes.href && agora.marca === antes.marca && agora.origem === antes.origem;
      return (!igual || conexoes > 0 || sinais.handles !== 1 || (sinais.janelas !== null && sinais.janelas !== janelasAntes)) && sinais;
    };
    const sinal = await observar(mudou, { ms: 3_000, passo: 150 });
    assert.equal(sinal, null, `a página saiu do lugar: ${JSON.stringify(sinal)}`);
    const agora = await retrato(g.programa);
    assert.deepEqual(agora, antes);
    assert.equal(conexoes, 0);
  }

  const navegacoes = [
    { nome: 'location.href para https', script: (porta) => `location.href = 'https://127.0.0.1:${porta}/';` },
    { nome: 'location.href para http', script: (porta) => `location.href = 'http://127.0.0.1:${porta}/';` },
    { nome: 'location.href para file', script: () => "location.href = 'file:///etc/hostname';" },
    { nome: 'location.replace para file', script: () => "location.replace('file:///etc/hostname');" },
    { nome: 'window.open para https', script: (porta) => `window.__aberta = window.open('https://127.0.0.1:${porta}/', '_blank');` },
    { nome: 'window.open para file', script: () => "window.__aberta = window.open('file:///etc/hostname');" },
  ];
  for (const caso of navegacoes) {
    g.it(`${caso.nome} deixa a página onde está`, { timeout: 40_000 }, async () => {
      const antes = await paginaMarcada(g.programa);
      const janelasAntes = await quantasJanelas();
      assert.equal(janelasAntes, 1);
      await g.programa.dispararDepois(caso.script(porta));
      await conferirQueFicou(antes, janelasAntes);
    });
  }

  // A real XDND drop from a small GTK window offering the file as
  // text/uri-list, as a file manager does. The second case stops the page's
  // own listeners, so that what keeps the page is the program itself.
  const solturas = [
    { nome: 'com os ouvintes da própria página', deixarAoWebView: false },
    { nome: 'com a página deixando a soltura ao web view', deixarAoWebView: true },
  ];
  for (const caso of solturas) {
    g.it(`um arquivo solto na janela ${caso.nome} não troca a página`, { timeout: 60_000 }, async (t) => {
      const p = g.programa;
      const foto = await gerarImagem(g.mundo.pastas.arquivos, `solta-${randomUUID()}.png`);
      const antes = await paginaMarcada(p);
      await p.executar(
        `window.__arrasto = { sobre: 0, soltou: 0 };
         const deixar = arguments[0];
         window.addEventListener('dragover', (e) => {
           window.__arrasto.sobre++;
           if (deixar) { e.preventDefault(); e.stopImmediatePropagation(); }
         }, true);
         window.addEventListener('drop', (e) => {
           window.__arrasto.soltou++;
           if (deixar) e.stopImmediatePropagation();
         }, true);
         return true;`,
        [caso.deixarAoWebView],
      );
      const id = await p.janela();
      const alvo = await geometria(g.mundo, id);
      // The source goes where it does not cover the program's window.
      const x = alvo.x >= 180 ? 5 : Math.min(alvo.x + alvo.largura + 10, 1920 - 170);
      const fonte = await abrirFonteDeArrasto(g.mundo, foto, x, 5);
      try {
        const f = await geometria(g.mundo, fonte.id);
        const { linhas, soltoEm } = await arrastar(
          g.mundo,
          fonte,
          { x: f.x + f.largura / 2, y: f.y + f.altura / 2 },
          { x: alvo.x + alvo.largura / 2, y: alvo.y + alvo.altura / 2 },
          { pronto: async () => (await p.executar('return window.__arrasto.sobre;').catch(() => 0)) > 0 },
        );
        assert.ok(linhas.includes('inicio'), `o arrasto não começou: ${linhas}`);
        const dentro =
          soltoEm.x >= alvo.x && soltoEm.x < alvo.x + alvo.largura && soltoEm.y >= alvo.y && soltoEm.y < alvo.y + alvo.altura;
        assert.ok(dentro, `solto em ${JSON.stringify(soltoEm)}, fora da janela ${JSON.stringify(alvo)}`);
        await conferirQueFicou(antes, 1);
        const visto = await p.executar('return window.__arrasto;');
        t.diagnostic(`fonte: ${linhas.join(', ')}; página: ${JSON.stringify(visto)}`);
      } finally {
        fonte.processo.filho.kill('SIGKILL');
      }
    });
  }
});

// ---------------------------------------------------------------------------

describe('um caminho com aspas, </script> e U+2028 chega intacto à página', { skip: MOTIVO_PULO, timeout: 180_000 }, () => {
  const g = comPrograma('nomes');
  // "</script>" holds a slash, so it spans the folder and the file name; the
  // file name itself carries quotes of both kinds, a backslash, U+2028 and U+2029.
  const nomePasta = 'a "b" <';
  const nome = 'script> "c" \'d\' \\ \u2028 \u2029 e.png';
  let pasta;
  let caminho;

  before(async () => {
    pasta = path.join(g.mundo.pastas.arquivos, nomePasta);
    fs.mkdirSync(pasta);
    caminho = await gerarImagem(pasta, nome);
    assert.ok(caminho.includes('</script>') && caminho.includes('\u2028'));
    fs.writeFileSync(path.join(pasta, 'notas.xyz'), 'não é de converter');
  });

  g.it('listar_pasta e analisar devolvem o caminho exato', { timeout: 30_000 }, async () => {
    assert.deepEqual(semErro(await g.programa.invocar('listar_pasta', { caminho: pasta }), 'listar_pasta'), [caminho]);
    const analise = semErro(await g.programa.invocar('analisar', { caminhos: [caminho] }), 'analisar');
    assert.equal(analise.length, 1);
    assert.equal(analise[0].caminho, caminho);
    assert.equal(analise[0].erro ?? null, null, JSON.stringify(analise[0]));
  });

  g.it('converter para jpg dá eventos de progresso com o nome exato', { timeout: 60_000 }, async () => {
    const p = g.programa;
    const assinatura = semErro(await p.assinar('progresso'), 'plugin:event|listen');
    const relatorio = semErro(await p.invocar('converter', { pedido: { arquivos: [caminho], alvo: 'jpg' } }), 'converter');
    const [item] = relatorio.itens;
    assert.equal(item.erro ?? null, null, JSON.stringify(item));
    // The result's name is the engine's cleaned form of the original's; it
    // lands beside it as a real JPEG.
    const saida = item.saidas[0].caminho;
    assert.equal(path.dirname(saida), pasta);
    assert.match(path.basename(saida), /^script.*e\.jpg$/s);
    assert.deepEqual([...fs.readFileSync(saida).subarray(0, 3)], [0xff, 0xd8, 0xff]);
    const eventos = await esperar(
      async () => {
        const l = await p.eventos(assinatura);
        return l && l.some((e) => e.payload?.fracao === 1) && l;
      },
      { ms: 10_000, descricao: 'o evento de progresso com fração 1' },
    );
    assert.deepEqual([...new Set(eventos.map((e) => e.payload.arquivo))], [nome]);
    // The page is still the program's own, untouched by the name.
    assert.equal(await p.executar('return location.href;'), ENDERECO_PAGINA);
  });
});

// ---------------------------------------------------------------------------

// Both ways a program is ended while FFmpeg writes its unfinished result:
// the window closed by the person, and SIGTERM as a logout or a shutdown
// sends it. Either way the program and its FFmpeg end at once, and the
// unfinished result is deleted without waiting for the conversion.
const FINS = [
  {
    grupo: 'fechar',
    titulo: 'fechar durante uma conversão de vídeo',
    encerrar: (p) => p.dispararDepois("window.__ponte.invoke('plugin:window|close', { label: 'main' });"),
  },
  { grupo: 'sigterm', titulo: 'SIGTERM durante uma conversão de vídeo', encerrar: (p) => process.kill(p.pid, 'SIGTERM') },
];

for (const fim of FINS) {
  describe(fim.titulo, { skip: MOTIVO_PULO, timeout: 300_000 }, () => {
    const g = comPrograma(fim.grupo);

    g.it('termina o programa e o FFmpeg dele na hora, sem deixar o arquivo parcial', { timeout: 240_000 }, async () => {
      const p = g.programa;
      const video = await gerarVideo(g.mundo.pastas.arquivos, 'longo.mkv', 40);
      const parciais = () =>
        fs.readdirSync(g.mundo.pastas.arquivos).filter((n) => n.includes('.brivel-convert-parcial'));
      await p.iniciarChamada('video', 'converter', { pedido: { arquivos: [video], alvo: 'mp4' } });
      const ffmpeg = await esperar(
        () => descendentes(p.pid).find((s) => nomeExecutavel(s.pid) === 'ffmpeg'),
        { ms: 30_000, descricao: 'um FFmpeg filho do programa' },
      );
      await esperar(() => parciais().length === 1, { ms: 30_000, descricao: 'o arquivo parcial do FFmpeg' });
      const chamada = await p.chamada('video');
      assert.equal(chamada?.fim, false, `a conversão já tinha terminado: ${JSON.stringify(chamada)}`);
      const todos = descendentes(p.pid).map((s) => s.pid);

      const inicio = Date.now();
      await fim.encerrar(p);
      await esperar(() => !vivo(p.pid) && !vivo(ffmpeg.pid), {
        ms: 5_000,
        passo: 50,
        descricao: 'o fim do programa e do FFmpeg',
      });
      await esperar(() => todos.every((f) => !vivo(f)), { ms: 5_000, descricao: 'o fim de todos os processos do programa' });
      assert.ok(Date.now() - inicio < 5_000);
      assert.deepEqual(parciais(), []);
    });
  });
}

// ---------------------------------------------------------------------------

describe('captura da janela', { skip: MOTIVO_PULO, timeout: 120_000 }, () => {
  const g = comPrograma('captura');

  g.it('a janela e o web view mostram algo além de uma cor só', { timeout: 60_000 }, async (t) => {
    const id = await g.programa.janela();
    const { janela } = await esperarConteudo(g.mundo, g.programa, id, [1280, 800]);
    const arquivo = await esperar(
      async () => {
        const a = await capturarJanela(g.mundo, id, 'janela');
        const img = lerPng(fs.readFileSync(a));
        assert.deepEqual([img.largura, img.altura], janela);
        return coresDistintas(img) > 1 && a;
      },
      { ms: 15_000, passo: 500, descricao: 'uma captura da janela com mais de uma cor' },
    );
    t.diagnostic(`captura da janela: ${arquivo}`);
    console.log(`captura da janela: ${arquivo}`);

    const vista = lerPng(Buffer.from(await g.programa.comando('GET', 'screenshot'), 'base64'));
    assert.deepEqual([vista.largura, vista.altura], [1280, 800]);
    assert.ok(coresDistintas(vista) > 1, 'a captura do web view tem uma cor só');
  });
});
