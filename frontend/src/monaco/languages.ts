// Which editor language and which worker a file or a language label belongs to. Kept apart
// from the editor itself so the choice can be checked without starting one.

export interface LanguageInfo {
  id: string;
  extensions?: string[];
  filenames?: string[];
}

/** The language for a path, by exact file name first, then by the longest matching extension. */
export function languageFor(path: string, languages: LanguageInfo[]): string {
  const base = path.slice(path.lastIndexOf('/') + 1);
  const lower = base.toLowerCase();
  for (const lang of languages) {
    if (lang.filenames?.some((f) => f === base || f.toLowerCase() === lower)) return lang.id;
  }
  let best = '';
  let bestId = 'plaintext';
  for (const lang of languages) {
    for (const ext of lang.extensions ?? []) {
      const e = ext.toLowerCase();
      if (lower.endsWith(e) && e.length > best.length) {
        best = e;
        bestId = lang.id;
      }
    }
  }
  return bestId;
}

export type WorkerKind = 'editor' | 'css' | 'html' | 'json' | 'typescript';

/** The worker a language label asks for; every other label uses the editor's own worker. */
export function workerKindFor(label: string): WorkerKind {
  switch (label) {
    case 'json':
      return 'json';
    case 'css':
    case 'scss':
    case 'less':
      return 'css';
    case 'html':
    case 'handlebars':
    case 'razor':
      return 'html';
    case 'typescript':
    case 'javascript':
      return 'typescript';
    default:
      return 'editor';
  }
}
