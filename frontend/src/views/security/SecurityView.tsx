export default function SecurityView() {
  return null;
}
