// The title bar the page draws in place of the system's: the logo and
// wordmark, the guarantee chip, the language and theme controls and the
// window buttons. The bar and its two groups are drag regions.
import { Languages, Moon, ShieldCheck, Sun } from 'lucide-react';

import logo from '../gerado/logo.png';
import Icone from './Icone.jsx';
import { IDIOMAS, traduz } from './idioma.js';
import { controlar_janela } from './ponte.js';

function BotaoJanela({ acao, nome, classe, children }) {
  const agir = () => controlar_janela(acao).catch(() => {});
  return (
    <button type="button" className={classe} aria-label={nome} onClick={agir}>
      <svg viewBox="0 0 10 10" aria-hidden="true" focusable="false">
        {children}
      </svg>
    </button>
  );
}

export default function BarraDeCima({ idioma, onIdioma, escuro, onTema }) {
  const garantia = traduz('tb-garantia');
  const nome_idioma = traduz('tb-idioma');
  const nome_tema = traduz('tb-tema');
  return (
    <header className="titlebar" data-arrastar="">
      <div className="lockup" data-arrastar="">
        <img src={logo} alt="" />
        <span className="wordmark">
          Brivel <b>Zeviziz</b>
        </span>
      </div>
      <span className="tb-sep" />
      <span className="src-chip on" title={garantia}>
        <Icone icone={ShieldCheck} tamanho={13} />
        <span>{garantia}</span>
      </span>
      <div className="tb-actions" data-arrastar="">
        <label className="tb-lang" title={nome_idioma}>
          <Icone icone={Languages} tamanho={15} />
          <select value={idioma} aria-label={nome_idioma} onChange={(e) => onIdioma(e.target.value)}>
            {IDIOMAS.map(([codigo, nome]) => (
              <option key={codigo} value={codigo} lang={codigo}>
                {nome}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="tb-btn" title={nome_tema} aria-label={nome_tema} onClick={onTema}>
          <Icone icone={escuro ? Sun : Moon} tamanho={15} />
        </button>
      </div>
      <div className="winctl">
        <BotaoJanela acao="minimizar" nome={traduz('tb-minimizar')}>
          <path d="M0 5h10" />
        </BotaoJanela>
        <BotaoJanela acao="maximizar" nome={traduz('tb-maximizar')}>
          <rect x=".5" y=".5" width="9" height="9" />
        </BotaoJanela>
        <BotaoJanela acao="fechar" nome={traduz('fechar')} classe="close">
          <path d="M0 0l10 10M10 0L0 10" />
        </BotaoJanela>
      </div>
    </header>
  );
}
