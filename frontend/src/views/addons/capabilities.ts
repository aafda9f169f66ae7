// What each capability lets an add-on do, in the words of the permissions prompt.
const descriptions: Record<string, string> = {
  'workspace.read': 'read files of a repository',
  'workspace.write': 'change files of a repository',
  'git.read': 'read Git history and changes',
  'git.write': 'make Git changes',
  'task.run': 'run test tasks',
  'network.domain': 'reach the network',
  'database.connect': 'query databases (read-only)',
  'secret.use': 'use stored secrets',
  'ai.request': 'send requests to an AI provider',
  'evidence.write': 'write evidence records',
};

export function capabilityText(id: string): string {
  return descriptions[id] ?? id;
}
