// What answers for each language in the IDE: a language server, the built-in index, or nothing.
// The extension table is the native side's: rename and usages match text in files of these
// languages only, and outlines come from declarations in a few of them.
const indexed: Record<string, string> = {
  ts: 'typescript', tsx: 'typescript', js: 'javascript', jsx: 'javascript', mjs: 'javascript', cjs: 'javascript',
  rs: 'rust', py: 'python', md: 'markdown', mdx: 'markdown', markdown: 'markdown', go: 'go', rb: 'ruby',
  sh: 'shell', zsh: 'shell', bash: 'shell', php: 'php', css: 'css', scss: 'css', sass: 'css', less: 'css',
  htm: 'html', html: 'html', yml: 'yaml', yaml: 'yaml', xml: 'xml', svg: 'xml', sql: 'sql', txt: 'text',
  log: 'text', json: 'json', jsonc: 'json', toml: 'toml',
};

const cFamily = new Set(['c', 'h', 'cc', 'cpp', 'cxx', 'hh', 'hpp', 'hxx']);

function extension(rel: string): string | null {
  const dot = rel.lastIndexOf('.');
  if (dot < 0 || dot <= rel.lastIndexOf('/') + 1) return null;
  return rel.slice(dot + 1).toLowerCase();
}

/** The built-in index's language of a file, or null when the index does not read it. */
export function indexLanguageFor(rel: string): string | null {
  const ext = extension(rel);
  return ext ? (indexed[ext] ?? null) : null;
}

/** Why rename and usages find nothing for a file, or null when they work on it. */
export function noRenameReason(rel: string): string | null {
  if (indexLanguageFor(rel)) return null;
  const ext = extension(rel);
  if (ext && cFamily.has(ext))
    return `${rel} is C or C++: no language server is started for C, and the built-in index that rename and usages rely on does not read it.`;
  return `${rel} is in no language the built-in index reads, so rename and usages are not offered for it.`;
}

/**
 * Why go to definition (F12) finds nothing for a file, or null when something answers it: a C
 * or C++ file has neither a server nor the index behind it, as rename and usages do not.
 */
export function noDefinitionReason(rel: string): string | null {
  const ext = extension(rel);
  if (!ext || !cFamily.has(ext)) return null;
  return `${rel} is C or C++: no language server is started for C, and the built-in index that go to definition relies on does not read it.`;
}

/** One row of the coverage table the language-server panel shows. */
export interface CoverageRow {
  languages: string;
  answers: string;
}

export const coverage: CoverageRow[] = [
  {
    languages: 'TypeScript, JavaScript, PHP, JSON, CSS, HTML',
    answers: 'their language server when one is installed and the repository is trusted; otherwise the built-in index',
  },
  {
    languages: 'Python, Rust, Markdown',
    answers: 'the built-in index only (outline and definitions from declarations, usages and rename by matching text); no server is started, even an installed one',
  },
  {
    languages: 'Go, Ruby, shell, YAML, XML, SQL, TOML, text',
    answers: 'the built-in index only: usages and rename by matching text, no outline',
  },
  {
    languages: 'C, C++',
    answers: 'nothing: no server is started (an installed clangd is not used) and the built-in index does not read them',
  },
];
