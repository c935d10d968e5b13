// The home screen. For now an empty stage; the categories, the whole-folder
// choice and the promises take their place here.
export default function TelaInicio() {
  return <section className="screen active" />;
}
