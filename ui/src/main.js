import './estilo.css';

const ponte = window.__ponte;
const SVG = 'http://www.w3.org/2000/svg';

// Um arquivo solto fora de uma área de soltura não pode trocar a página.
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => e.preventDefault());

// Ajudantes carregados sob demanda; também servem para os testes da janela.
window.__telas = {
  ouvir: (...a) => import('./evento.js').then((m) => m.ouvir_evento(...a)),
  dialogo: (...a) => import('./dialogo.js').then((m) => m.abrir_dialogo(...a)),
};

let janela = null;
function carregar_janela() {
  if (!janela) janela = import('./janela.js');
  return janela;
}

function glifo(tipo) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 10 10');
  svg.setAttribute('width', '10');
  svg.setAttribute('height', '10');
  svg.setAttribute('aria-hidden', 'true');
  let forma;
  if (tipo === 'max') {
    forma = document.createElementNS(SVG, 'rect');
    forma.setAttribute('x', '.5');
    forma.setAttribute('y', '.5');
    forma.setAttribute('width', '9');
    forma.setAttribute('height', '9');
  } else {
    forma = document.createElementNS(SVG, 'path');
    forma.setAttribute('d', tipo === 'min' ? 'M0 5h10' : 'M0 0l10 10M10 0L0 10');
  }
  svg.appendChild(forma);
  return svg;
}

function botao(classe, nome, acao) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = classe;
  b.setAttribute('aria-label', nome);
  b.title = nome;
  b.appendChild(glifo(classe));
  b.addEventListener('click', () => {
    carregar_janela()
      .then((m) => m[acao]())
      .catch(() => {});
  });
  return b;
}

function montar() {
  const raiz = document.getElementById('root');

  const barra = document.createElement('header');
  barra.className = 'titlebar';
  barra.setAttribute('data-arrastar', '');

  const marca = document.createElement('span');
  marca.className = 'marca';
  marca.textContent = 'Brivel Zeviziz';

  const botoes = document.createElement('div');
  botoes.className = 'botoes';
  botoes.append(
    botao('min', 'Minimizar', 'minimizar'),
    botao('max', 'Maximizar', 'alternar_maximizar'),
    botao('close', 'Fechar', 'fechar'),
  );
  barra.append(marca, botoes);

  const principal = document.createElement('main');
  const versao = document.createElement('p');
  versao.className = 'versao';
  principal.appendChild(versao);

  raiz.replaceChildren(barra, principal);
  return versao;
}

async function iniciar() {
  const versao = montar();
  if (!ponte) return;
  try {
    await ponte.invoke('definir_idioma', { codigo: navigator.language });
  } catch {
    // sem idioma escolhido o programa segue no padrão
  }
  try {
    const sobre = await ponte.invoke('sobre', {});
    if (sobre && sobre.versao != null) versao.textContent = String(sobre.versao);
  } catch {
    // sem versão a linha fica vazia
  }
}

iniciar();
