export default function WorkflowsPanel() {
  return null;
}
