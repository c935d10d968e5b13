// The conversion screen. For now an empty stage with its way back home; the
// files, targets, options, progress and results take their place here.
export default function TelaConverter() {
  return <section className="screen active" />;
}
