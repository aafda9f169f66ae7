export default function AutoCommitPanel() {
  return null;
}
