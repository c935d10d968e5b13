// A conversion run of the conversion screen: the request to the back-end with
// its progress events, the state the screen shows while it runs and after it,
// the error texts of the screens, and the numbers, titles and rows of the
// progress and result cards.
//
// Plain ES module (no JSX): everything but the hook runs under `node --test`.
//
// One run at a time for the whole page. The count of unfinished `converter`
// calls lives here, above the stage, and not in a screen's state: a language
// change rebuilds the conversion screen while its call goes on, and the
// rebuilt screen must not start a second run before that call ends. The
// rebuilt screen shows neither the progress nor the result of the earlier
// call: those belong to the screen instance that started it.

import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';

import { formata_numero, formata_tamanho, traduz } from '../idioma.js';
import { chamar_comando, ouvir_evento } from '../ponte.js';
import { NOMES_FORMATO, nome_do_arquivo } from './arquivos.js';
import { categoria_do_alvo } from './opcoes.js';

// ------------------------------------------------------------- targets

// The category of the run's target (its result rows' icon), or null for none.
function categoria_da_execucao(alvo) {
  return typeof alvo === 'string' && Object.hasOwn(NOMES_FORMATO, alvo) ? categoria_do_alvo(alvo) : null;
}

// The label of the main button's target: the display name of a known code,
// any other text as it is, null for none.
export function nome_do_alvo(alvo) {
  if (alvo == null || alvo === '') return null;
  const codigo = String(alvo);
  return Object.hasOwn(NOMES_FORMATO, codigo) ? NOMES_FORMATO[codigo] : codigo;
}

// ----------------------------------------------------------------- errors

// Anything a command rejected with, as an error record: an object carrying
// `erro` is one already; anything else becomes a `leitura` record without a
// path whose message is the value's text.
export function normaliza_erro(valor) {
  if (valor !== null && typeof valor === 'object' && 'erro' in valor) return valor;
  return { erro: 'leitura', caminho: '', mensagem: texto_de(valor) };
}

function texto_de(valor) {
  try {
    return String(valor);
  } catch {
    // An object without a text form (no prototype, a throwing toString).
    try {
      return JSON.stringify(valor) ?? '';
    } catch {
      return '';
    }
  }
}

const campo = (registro, nome) => {
  const valor = registro[nome];
  return valor == null ? '' : String(valor);
};
const com_nome = (r) => ({ nome: nome_do_arquivo(campo(r, 'caminho')) });

// Error tag -> [message id, arguments of the record]. A `leitura` without a
// path has its own message.
const MENSAGENS_DE_ERRO = new Map([
  ['nao_existe', ['err-nao-existe', com_nome]],
  [
    'leitura',
    (r) =>
      campo(r, 'caminho') === ''
        ? ['err-leitura-sem-nome', { mensagem: campo(r, 'mensagem') }]
        : ['err-leitura', { ...com_nome(r), mensagem: campo(r, 'mensagem') }],
  ],
  ['gravacao', ['err-gravacao', (r) => ({ ...com_nome(r), mensagem: campo(r, 'mensagem') })]],
  ['formato_desconhecido', ['err-formato-desconhecido']],
  ['nao_converte', ['err-nao-converte', (r) => ({ de: campo(r, 'de'), para: campo(r, 'para') })]],
  ['danificado', ['err-danificado', (r) => ({ mensagem: campo(r, 'mensagem') })]],
  ['protegido', ['err-protegido']],
  ['sem_ffmpeg', ['err-sem-ffmpeg']],
  ['sem_audio', ['err-sem-audio']],
  ['sem_video', ['err-sem-video']],
  ['conferencia', ['err-conferencia', (r) => ({ motivo: campo(r, 'motivo') })]],
  ['grande_demais', ['err-grande-demais', (r) => ({ motivo: campo(r, 'motivo') })]],
  ['cancelado', ['err-cancelado']],
  ['nada_escolhido', ['err-nada-escolhido']],
]);

// The message id and arguments of an error record, or null for a tag the
// screens do not know.
export function mensagem_do_erro(registro) {
  if (registro === null || typeof registro !== 'object') return null;
  const regra = MENSAGENS_DE_ERRO.get(registro.erro);
  if (!regra) return null;
  if (typeof regra === 'function') {
    const [id, args] = regra(registro);
    return { id, args };
  }
  const [id, argumentos] = regra;
  return { id, args: argumentos ? argumentos(registro) : undefined };
}

// The sentence of an error record in the current language; the empty text
// for a tag the screens do not know. File names only, never whole paths.
export function mensagem_erro(registro) {
  const m = mensagem_do_erro(registro);
  return m ? traduz(m.id, m.args) : '';
}

// ---------------------------------------------------------------- progress

const numero_ou_zero = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const arredonda = (v) => Math.floor(v + 0.5);
const limita = (v) => Math.min(100, Math.max(0, v));

// The overall percent of a progress payload: (indice + fracao) over the
// larger of 1 and total, rounded half up; 0 without a payload. A missing or
// null fracao counts as 0.
export function percentual_geral(progresso) {
  if (progresso === null || typeof progresso !== 'object') return 0;
  const indice = numero_ou_zero(progresso.indice);
  const fracao = numero_ou_zero(progresso.fracao);
  const total = Math.max(1, numero_ou_zero(progresso.total));
  return arredonda(((indice + fracao) / total) * 100);
}

// What the progress card shows of a payload: the position and count as the
// numbers of "andamento", the overall percent, the widths of the two bars
// (kept within 0..100), and the current file's name.
export function numeros_do_andamento(progresso) {
  const p = progresso !== null && typeof progresso === 'object' ? progresso : {};
  const geral = percentual_geral(progresso);
  const arquivo_pct = arredonda(numero_ou_zero(p.fracao) * 100);
  return {
    atual: numero_ou_zero(p.indice) + 1,
    total: numero_ou_zero(p.total),
    geral,
    largura_geral: limita(geral),
    largura_arquivo: limita(arquivo_pct),
    arquivo: p.arquivo == null ? '' : String(p.arquivo),
  };
}

// The text of "andamento" for a payload.
export function texto_do_andamento(progresso) {
  const n = numeros_do_andamento(progresso);
  return traduz('andamento', { atual: formata_numero(n.atual), total: formata_numero(n.total) });
}

// ----------------------------------------------------------------- results

const itens_de = (relatorio) => (Array.isArray(relatorio?.itens) ? relatorio.itens : []);
const saidas_de = (item) => (Array.isArray(item?.saidas) ? item.saidas : []);
const sem_erro = (item) => item?.erro == null;

// How many items of a report have no error.
export function contar_feitos(relatorio) {
  return itens_de(relatorio).filter(sem_erro).length;
}

// The title of the result card as a message id and raw numbers. `total` is
// the number of readable files sent when the run started: a cancelled
// report carries no total of its own.
export function titulo_do_resultado(relatorio, total) {
  const itens = itens_de(relatorio);
  const feitos = contar_feitos(relatorio);
  if (relatorio?.cancelado === true) {
    return { id: 'feito-cancelado', numeros: { feitos, total: numero_ou_zero(total) } };
  }
  if (feitos === itens.length) {
    return feitos === 1 ? { id: 'feito-um', numeros: {} } : { id: 'feito-todos', numeros: { qtd: feitos } };
  }
  return { id: 'feito-parcial', numeros: { feitos, total: itens.length } };
}

// The title's text in the current language, every number formatted.
export function texto_do_titulo(relatorio, total) {
  const { id, numeros } = titulo_do_resultado(relatorio, total);
  const args = Object.fromEntries(Object.entries(numeros).map(([k, v]) => [k, formata_numero(v)]));
  return traduz(id, args);
}

// The small line of an output row: its detail and its size joined by " · "
// (no detail when it is empty), then, for an item with a known source size
// and exactly one output, "feito-antes" with the source size.
export function linha_de_detalhe(saida, item) {
  const partes = [];
  if (saida?.detalhe != null && saida.detalhe !== '') partes.push(String(saida.detalhe));
  partes.push(formata_tamanho(numero_ou_zero(saida?.bytes)));
  let linha = partes.join(' \u00b7 ');
  const antes = numero_ou_zero(item?.bytes_antes);
  if (antes !== 0 && saidas_de(item).length === 1) {
    linha += ` ${traduz('feito-antes', { tamanho: formata_tamanho(antes) })}`;
  }
  return linha;
}

// The rows of the result card in report order: one error row per failed
// item, one row per output of every other item (several for a workbook
// turned into CSV files, one per sheet). `alvo` is the run's target, which
// gives the output rows their category.
//   { tipo: 'erro', chave, nome, caminho, erro }
//   { tipo: 'saida', chave, nome, caminho, detalhe, categoria }
export function linhas_do_resultado(relatorio, alvo) {
  const categoria = categoria_da_execucao(alvo);
  const linhas = [];
  itens_de(relatorio).forEach((item, i) => {
    if (!sem_erro(item)) {
      const caminho = item?.origem == null ? '' : String(item.origem);
      linhas.push({ tipo: 'erro', chave: `${i}`, nome: nome_do_arquivo(caminho), caminho, erro: item.erro });
      return;
    }
    saidas_de(item).forEach((saida, j) => {
      const caminho = saida?.caminho == null ? '' : String(saida.caminho);
      linhas.push({
        tipo: 'saida',
        chave: `${i}.${j}`,
        nome: nome_do_arquivo(caminho),
        caminho,
        detalhe: linha_de_detalhe(saida, item),
        categoria,
      });
    });
  });
  return linhas;
}

// --------------------------------------------------------- desktop actions

// Commands whose failure shows nothing.
function sem_resposta(nome, args) {
  try {
    Promise.resolve(chamar_comando(nome, args)).catch(() => {});
  } catch {
    // The bridge is missing: nothing to show either.
  }
}

export const abrir_resultado = (caminho) => sem_resposta('abrir_arquivo', { caminho });
export const mostrar_resultado = (caminho) => sem_resposta('abrir_pasta', { caminho });
// Asks the back-end to stop the run under way; the screen waits for its reply.
export const pedir_cancelamento = () => sem_resposta('cancelar');

// ------------------------------------------------------- the page's runs

const loja = { pendentes: 0, ouvintes: new Set() };

function avisar() {
  for (const ouvinte of [...loja.ouvintes]) ouvinte();
}

// Subscribes to changes of `pagina_ocupada`; returns the unsubscribe.
export function assinar_loja(ouvinte) {
  loja.ouvintes.add(ouvinte);
  return () => loja.ouvintes.delete(ouvinte);
}

// True while a `converter` call of the page has not ended, whichever screen
// instance started it.
export function pagina_ocupada() {
  return loja.pendentes > 0;
}

// Calls `converter` with the request, with `ao_progresso` receiving the
// payload of every `progresso` event for exactly as long as the call lasts.
// The subscription is in place before the call is made, and it ends (without
// waiting for the window) as soon as the call ends, before the reply or the
// failure is handed on. A failure to subscribe is passed on and nothing is
// sent.
export async function pedir_conversao(pedido, ao_progresso) {
  let aberta = true;
  const parar = await ouvir_evento('progresso', (entrega) => {
    const payload = entrega?.payload;
    if (aberta && payload !== null && typeof payload === 'object') ao_progresso(payload);
  });
  try {
    return await chamar_comando('converter', { pedido });
  } finally {
    aberta = false;
    try {
      Promise.resolve(parar()).catch(() => {});
    } catch {
      // The subscription is gone already.
    }
  }
}

export const ESTADO_INICIAL = Object.freeze({
  fase: 'parado',
  progresso: null,
  relatorio: null,
  rejeicao: null,
  info: null,
});

// What a run keeps of the screen at its start: the target and the number of
// files sent. Taken from the request where the caller gives less.
export function info_da_execucao(pedido, info) {
  const total = info?.total ?? (Array.isArray(pedido?.arquivos) ? pedido.arquivos.length : 0);
  return { alvo: info?.alvo ?? pedido?.alvo ?? null, total };
}

// One run, for any holder of state: `aplicar` merges the given fields into
// it. Refused (resolves false, nothing sent) without a target or while a call
// of the page is unfinished. Resolves true when the run has ended, with a
// report or a rejection.
export async function executar_conversao(pedido, info, aplicar) {
  if (pedido == null || pedido.alvo == null || pedido.alvo === '') return false;
  if (pagina_ocupada()) return false;
  loja.pendentes += 1;
  avisar();
  try {
    aplicar({ fase: 'rodando', progresso: null, relatorio: null, rejeicao: null, info: info_da_execucao(pedido, info) });
    try {
      const resposta = await pedir_conversao(pedido, (progresso) => aplicar({ progresso }));
      const relatorio = resposta !== null && typeof resposta === 'object' ? resposta : { itens: [], cancelado: false };
      aplicar({ fase: 'feito', progresso: null, relatorio });
    } catch (falha) {
      aplicar({ fase: 'feito', progresso: null, rejeicao: normaliza_erro(falha) });
    }
  } finally {
    loja.pendentes -= 1;
    avisar();
  }
  return true;
}

// The run of one conversion screen:
//   fase       'parado' | 'rodando' | 'feito'
//   progresso  the last `progresso` payload of this screen's running call, or null
//   relatorio  the report of its last finished call, or null
//   rejeicao   the error record of its last rejected call, or null
//   info       { alvo, total } of its last run, taken when it started
//   ocupado    a `converter` call of the page is unfinished (also one an
//              earlier instance of the screen started)
//   executar(pedido, info)  starts a run (see executar_conversao)
//   cancelar()              sends `cancelar`
//   limpar()                drops the shown result or rejection (not while running)
export function useExecucao() {
  const [estado, setEstado] = useState(ESTADO_INICIAL);
  const ocupado = useSyncExternalStore(assinar_loja, pagina_ocupada, pagina_ocupada);
  const montada = useRef(true);

  useEffect(() => {
    montada.current = true;
    return () => {
      montada.current = false;
    };
  }, []);

  const executar = useCallback(
    (pedido, info) =>
      executar_conversao(pedido, info, (mudanca) => {
        // A screen that was rebuilt meanwhile no longer shows this run.
        if (montada.current) setEstado((atual) => ({ ...atual, ...mudanca }));
      }),
    [],
  );

  const limpar = useCallback(() => {
    setEstado((atual) =>
      atual.fase === 'rodando' || (atual.relatorio === null && atual.rejeicao === null)
        ? atual
        : { ...atual, fase: 'parado', relatorio: null, rejeicao: null },
    );
  }, []);

  return { ...estado, ocupado, executar, cancelar: pedir_cancelamento, limpar };
}
