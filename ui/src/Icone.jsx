// One glyph of the line-icon set, a square of `tamanho` CSS pixels that a
// flex row never grows or shrinks.
export default function Icone({ icone: Glifo, tamanho = 16, estilo, traco = 2, classe }) {
  return (
    <Glifo
      size={tamanho}
      strokeWidth={traco}
      className={classe}
      style={{ flexShrink: 0, ...estilo }}
      aria-hidden="true"
      focusable="false"
    />
  );
}
