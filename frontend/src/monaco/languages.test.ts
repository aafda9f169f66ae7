import { describe, expect, it } from 'vitest';
import { languageFor, workerKindFor } from './languages';

const languages = [
  { id: 'typescript', extensions: ['.ts', '.tsx', '.cts', '.mts'] },
  { id: 'javascript', extensions: ['.js', '.jsx'] },
  { id: 'dockerfile', extensions: ['.dockerfile'], filenames: ['Dockerfile'] },
  { id: 'cpp', extensions: ['.cpp', '.h', '.hpp'] },
  { id: 'c', extensions: ['.c', '.h'] },
  { id: 'markdown', extensions: ['.md'] },
  { id: 'shell', extensions: ['.sh'] },
];

describe('languageFor', () => {
  it.each([
    ['src/app/main.tsx', 'typescript'],
    ['deep/dir/Dockerfile', 'dockerfile'],
    ['README.MD', 'markdown'],
    ['scripts/test.sh', 'shell'],
    ['lib/x.hpp', 'cpp'],
    ['a.h', 'cpp'],
    ['notes.txt', 'plaintext'],
    ['Makefile', 'plaintext'],
    ['dir.ts/file', 'plaintext'],
  ])('%s is %s', (path, id) => {
    expect(languageFor(path, languages)).toBe(id);
  });
});

describe('workerKindFor', () => {
  it.each([
    ['typescript', 'typescript'],
    ['javascript', 'typescript'],
    ['json', 'json'],
    ['scss', 'css'],
    ['handlebars', 'html'],
    ['python', 'editor'],
    ['editorWorkerService', 'editor'],
  ])('%s uses the %s worker', (label, kind) => {
    expect(workerKindFor(label)).toBe(kind);
  });
});
