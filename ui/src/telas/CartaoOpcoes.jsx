// The options card of the conversion screen: only the options the chosen
// target uses, each bound to one field of the screen's options record. Also
// the grid of toggle buttons that the card and the target choice are built of.
import { traduz } from '../idioma.js';
import {
  QUALIDADE_MAXIMA,
  QUALIDADE_MINIMA,
  categoria_do_alvo,
  colunas_da_grade,
  escolhas_de_audio,
  escolhas_de_dados,
  escolhas_de_separador,
  escolhas_de_tamanho,
  escolhas_de_video,
  lado_da_grade,
  lado_na_grade,
  mostra_dados,
  mostra_fundo_branco,
  mostra_qualidade,
  mostra_tamanho,
  qualidade_do_controle,
  veredito_da_qualidade,
} from './opcoes.js';

// Toggle buttons in equal columns; `opcoes` holds [value, label, description]
// triples. A press always reports its value, also that of the pressed button.
export function GradeEscolhas({ valor, opcoes, onMuda, colunas }) {
  const n = colunas_da_grade(opcoes.length, colunas);
  return (
    <div className="sits" style={{ gridTemplateColumns: `repeat(${n}, minmax(0, 1fr))`, margin: '4px 0 0' }}>
      {opcoes.map(([valor_da_escolha, rotulo, descricao]) => {
        const escolhida = valor_da_escolha === valor;
        return (
          <button
            key={String(valor_da_escolha)}
            type="button"
            className={escolhida ? 'sit on' : 'sit'}
            aria-pressed={escolhida}
            onClick={() => onMuda(valor_da_escolha)}
          >
            <b>{rotulo}</b>
            {descricao ? <span>{descricao}</span> : null}
          </button>
        );
      })}
    </div>
  );
}

// A labelled section of the card: its label and its grid.
function Secao({ rotulo, children }) {
  return (
    <div>
      <div className="lic-l" style={{ marginTop: 8 }}>
        {rotulo}
      </div>
      {children}
    </div>
  );
}

function Nota({ id, args, discreta = false }) {
  return <p className={discreta ? 'muted small' : 'small'}>{traduz(id, args)}</p>;
}

function OpcoesDeImagem({ alvo, op, mudar }) {
  const qualidade = op.qualidade;
  return (
    <>
      {mostra_qualidade(alvo) && (
        <div className="acoes">
          <span className="small">{traduz('op-qualidade')}</span>
          <input
            type="range"
            min={QUALIDADE_MINIMA}
            max={QUALIDADE_MAXIMA}
            step={1}
            value={qualidade}
            aria-label={traduz('op-qualidade')}
            style={{ flex: '1 1 auto', maxWidth: 260 }}
            onChange={(e) => mudar({ qualidade: qualidade_do_controle(e.target.value) })}
          />
          <span className="small num">{String(qualidade)}</span>
          <span className="muted small">{traduz(veredito_da_qualidade(qualidade))}</span>
        </div>
      )}
      {mostra_tamanho(alvo) && (
        <Secao rotulo={traduz('op-tamanho')}>
          <GradeEscolhas
            valor={lado_na_grade(op.lado_maximo)}
            opcoes={escolhas_de_tamanho()}
            colunas={4}
            onMuda={(valor) => mudar({ lado_maximo: lado_da_grade(valor) })}
          />
        </Secao>
      )}
      {mostra_dados(alvo) && (
        <Secao rotulo={traduz('op-dados')}>
          <GradeEscolhas
            valor={op.metadados}
            opcoes={escolhas_de_dados()}
            onMuda={(valor) => mudar({ metadados: valor })}
          />
        </Secao>
      )}
      {alvo === 'ico' && <Nota id="op-ico" />}
      {mostra_fundo_branco(alvo) && <Nota id="op-fundo-branco" args={{ formato: alvo.toUpperCase() }} discreta />}
    </>
  );
}

function OpcoesDeAudio({ alvo, op, mudar }) {
  if (alvo === 'wav') return <Nota id="op-wav" />;
  if (alvo === 'flac') return <Nota id="op-flac" />;
  return (
    <GradeEscolhas
      valor={op.qualidade_audio}
      opcoes={escolhas_de_audio(alvo)}
      onMuda={(valor) => mudar({ qualidade_audio: valor })}
    />
  );
}

function OpcoesDeVideo({ op, mudar }) {
  return (
    <>
      <GradeEscolhas
        valor={op.tamanho_video}
        opcoes={escolhas_de_video()}
        onMuda={(valor) => mudar({ tamanho_video: valor })}
      />
      <Nota id="op-mp4" discreta />
    </>
  );
}

function OpcoesDePlanilha({ alvo, op, mudar, deCsv }) {
  if (alvo === 'csv') {
    return (
      <>
        <GradeEscolhas
          valor={op.separador}
          opcoes={escolhas_de_separador()}
          onMuda={(valor) => mudar({ separador: valor })}
        />
        <Nota id="op-csv-nota" discreta />
      </>
    );
  }
  return (
    <>
      {deCsv && (
        <label className="acoes small" style={{ cursor: 'pointer' }}>
          <input
            type="checkbox"
            checked={op.tudo_texto}
            onChange={(e) => mudar({ tudo_texto: e.target.checked })}
          />
          <span>{traduz('op-tudo-texto')}</span>
        </label>
      )}
      <Nota id={deCsv ? 'op-de-csv' : 'op-de-planilha'} discreta />
    </>
  );
}

const CONTEUDO_POR_CATEGORIA = {
  imagem: OpcoesDeImagem,
  audio: OpcoesDeAudio,
  video: OpcoesDeVideo,
  planilha: OpcoesDePlanilha,
};

export default function CartaoOpcoes({ alvo, op, mudar, deCsv }) {
  const Conteudo = CONTEUDO_POR_CATEGORIA[categoria_do_alvo(alvo)];
  return (
    <div className="card bloco" style={{ marginTop: 16 }}>
      <b>{traduz('op-como')}</b>
      <Conteudo alvo={alvo} op={op} mudar={mudar} deCsv={deCsv} />
    </div>
  );
}
