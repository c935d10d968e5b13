// The page's entry: the catalogues, the style sheet, and the root component,
// rendered once into #root.
import { createRoot } from 'react-dom/client';

import Aplicativo from './Aplicativo.jsx';
import { CATALOGOS_POR_IDIOMA } from './catalogos.js';
import './estilo/index.css';
import { usar_catalogos } from './idioma.js';

usar_catalogos(CATALOGOS_POR_IDIOMA);

// A file dropped on the page never replaces it: the screens take no drops.
for (const tipo of ['dragover', 'drop']) window.addEventListener(tipo, (evento) => evento.preventDefault());

createRoot(document.getElementById('root')).render(<Aplicativo />);
