// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DiagramSource, FileAnnotation, ReadingPrefs, SmartFileSuggestion } from '../../api/types';
import { native } from '../../test/fakeNative';
import { FilesTab } from './FilesTab';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';
const NOW = Date.now();

// Stores like the native ones: touches counted per file, notes kept in order, the scale clamped.
let touches: Map<string, number>;
let notes: FileAnnotation[];
let prefs: ReadingPrefs;
let nextId: number;

const section = (name: string) => screen.getByRole('region', { name });

beforeEach(() => {
  native.reset();
  touches = new Map([['README.md', 2]]);
  notes = [{ id: 'n0', repo_path: REPO, file: 'src/lib.rs', line: 3, body: 'keep it small', created_ts: 1 }];
  prefs = { scale: 1, two_column: false };
  nextId = 1;
  native.answer({
    recent_files_scan: () => [
      { repo_path: REPO, rel_path: 'src/lib.rs', ts: NOW - 60_000 },
      { repo_path: REPO, rel_path: 'README.md', ts: NOW - 3_600_000 },
    ],
    smart_file_suggest: (): SmartFileSuggestion[] =>
      [...touches].map(([rel_path, n]) => ({ repo_path: REPO, rel_path, score: n, touches: n, last_ts: NOW })).sort((a, b) => b.touches - a.touches),
    smart_file_touch: ({ relPath }: Record<string, unknown>) => {
      touches.set(String(relPath), (touches.get(String(relPath)) ?? 0) + 1);
      return null;
    },
    outline_for_file: ({ relPath }: Record<string, unknown>) =>
      relPath === 'src/lib.rs'
        ? [
            { kind: 'struct', name: 'Parser', line: 1 },
            { kind: 'fn', name: 'parse', line: 4 },
          ]
        : [],
    repo_view_file: ({ rel }: Record<string, unknown>) => ({
      kind: 'text', rel_path: String(rel), size: 40, language_hint: 'rust', content: 'pub struct Parser;\n\n// the entry\npub fn parse() {}\n', truncated: false,
    }),
    file_annotation_list: ({ repoPath, file }: Record<string, unknown>) => notes.filter((n) => n.repo_path === repoPath && n.file === file),
    file_annotation_add: ({ repoPath, file, line, body }: Record<string, unknown>) => {
      const n = { id: `n${nextId++}`, repo_path: String(repoPath), file: String(file), line: Number(line), body: String(body), created_ts: 2 };
      notes.push(n);
      return n;
    },
    file_annotation_remove: ({ id }: Record<string, unknown>) => {
      notes = notes.filter((n) => n.id !== id);
      return null;
    },
    reading_prefs_get: () => ({ ...prefs }),
    reading_prefs_set: ({ prefs: p }: Record<string, unknown>) => {
      const next = p as ReadingPrefs;
      prefs = { scale: Math.min(4, Math.max(0.5, next.scale)), two_column: next.two_column };
      return { ...prefs };
    },
    plantuml_extract: (): DiagramSource[] => [{ file: 'docs/flow.puml', kind: 'plantuml', source: '@startuml\nA -> B\n@enduml\n' }],
    graphviz_extract: (): DiagramSource[] => [{ file: 'README.md', kind: 'graphviz', source: 'digraph { a -> b }\n' }],
    sticky_for_repo: [],
    drag_out_url: 'https://git.example/team/alpha',
    'plugin:clipboard-manager|write_text': null,
  });
});

async function openLib() {
  render(<FilesTab repoPath={REPO} />);
  fireEvent.click(await within(section('Recent files')).findByRole('button', { name: 'src/lib.rs' }));
  return screen.findByRole('region', { name: 'src/lib.rs' });
}

describe('FilesTab', () => {
  it('lists a recent file in whole names that wrap only after a slash', async () => {
    render(<FilesTab repoPath={REPO} />);
    const button = await within(section('Recent files')).findByRole('button', { name: 'src/lib.rs' });
    expect(button.textContent).toBe('src/lib.rs');
    expect([...button.querySelectorAll('.fl-path-part')].map((p) => p.textContent)).toEqual(['src/', 'lib.rs']);
  });

  it('names a file button by the path it shows, told apart from the same file in the other list by what stands beside it', async () => {
    await openLib();
    const recent = within(section('Recent files')).getByRole('button', { name: 'src/lib.rs', description: /ago$/ });
    const suggested = await within(section('Suggested files')).findByRole('button', { name: 'src/lib.rs', description: /^opened 1× / });
    // The accessible name starts with the visible label (here it is the label).
    for (const b of [recent, suggested]) expect(b.textContent).toBe('src/lib.rs');
    expect(recent.getAttribute('aria-current')).toBe('true');
    expect(within(section('Recent files')).getByRole('button', { name: 'README.md' }).getAttribute('aria-current')).toBeNull();
  });

  it('opens a file another view asks for at its line, and lets the mark go for another file', async () => {
    render(<FilesTab repoPath={REPO} openAt={{ file: 'src/lib.rs', line: 4, n: 1 }} />);
    const file = await screen.findByRole('region', { name: 'src/lib.rs' });
    const text = await within(file).findByLabelText('File text');
    await waitFor(() => expect(text.querySelector('[aria-current="location"]')?.textContent).toBe('4pub fn parse() {}'));
    await waitFor(() => expect(touches.get('src/lib.rs')).toBe(1));
    fireEvent.click(within(section('Recent files')).getByRole('button', { name: 'README.md' }));
    const readme = await screen.findByRole('region', { name: 'README.md' });
    await within(readme).findByLabelText('File text');
    expect(readme.querySelector('[aria-current="location"]')).toBeNull();
  });

  it('opens a recent file: counts it, shows its outline, text and notes, and adds and removes a note on a line', async () => {
    const file = await openLib();
    expect(native.callsOf('recent_files_scan')[0]).toEqual({ repoPaths: [REPO], limit: 15 });
    expect(native.callsOf('smart_file_touch')).toEqual([{ repoPath: REPO, relPath: 'src/lib.rs' }]);
    // The suggestions are read again after the touch and now hold the opened file.
    await within(section('Suggested files')).findByRole('button', { name: 'src/lib.rs' });

    const outline = await within(file).findByRole('list', { name: 'Outline' });
    expect(outline.textContent).toContain('struct Parser line 1');
    expect(outline.textContent).toContain('fn parse line 4');
    const text = await within(file).findByLabelText('File text');
    expect(text.children).toHaveLength(4);
    expect(text.children[2].className).toBe('fl-noted');
    expect((await within(file).findByRole('list', { name: 'Line notes' })).textContent).toContain('keep it small');

    // Picking an outline entry fills the note's line.
    fireEvent.click(within(outline).getByRole('button', { name: /parse/ }));
    expect((within(file).getByLabelText('Note line') as HTMLInputElement).value).toBe('4');
    fireEvent.change(within(file).getByLabelText('Note text'), { target: { value: 'returns nothing yet' } });
    fireEvent.click(within(file).getByRole('button', { name: 'Add note' }));
    await waitFor(() => expect(within(file).getByRole('list', { name: 'Line notes' }).textContent).toContain('returns nothing yet'));
    expect(native.callsOf('file_annotation_add')).toEqual([{ repoPath: REPO, file: 'src/lib.rs', line: 4, body: 'returns nothing yet' }]);
    await waitFor(() => expect(within(file).getByLabelText('File text').children[3].className).toBe('fl-noted'));

    fireEvent.click(within(file).getByRole('button', { name: 'Remove note on line 3' }));
    await waitFor(() => expect(within(file).getByRole('list', { name: 'Line notes' }).textContent).not.toContain('keep it small'));
    expect(native.callsOf('file_annotation_remove')).toEqual([{ id: 'n0' }]);
  });

  it('stores the reading layout and applies what was stored to the outline and text', async () => {
    prefs = { scale: 3.75, two_column: false };
    const file = await openLib();
    const reader = (await within(file).findByLabelText('File text')).closest('.fl-reader') as HTMLElement;
    await waitFor(() => expect(reader.style.fontSize).toBe('3.75em'));

    fireEvent.click(within(file).getByRole('button', { name: 'Larger text' }));
    await waitFor(() => expect(reader.style.fontSize).toBe('4em'));
    expect(native.callsOf('reading_prefs_set')).toEqual([{ prefs: { scale: 4, two_column: false } }]);
    expect(within(file).getByRole('button', { name: 'Larger text' })).toHaveProperty('disabled', true);
    expect(within(file).getByLabelText('Text size').textContent).toBe('400%');

    fireEvent.click(within(file).getByRole('checkbox', { name: 'Two columns' }));
    await waitFor(() => expect(reader.className).toContain('fl-two-column'));
    expect(native.callsOf('reading_prefs_set')[1]).toEqual({ prefs: { scale: 4, two_column: true } });
  });

  it('takes a typed line only when it is a whole number from 1 up', async () => {
    const file = await openLib();
    fireEvent.change(within(file).getByLabelText('Note text'), { target: { value: 'x' } });
    for (const bad of ['0', '-2', '1.5', 'ten']) {
      fireEvent.change(within(file).getByLabelText('Note line'), { target: { value: bad } });
      expect(within(file).getByRole('button', { name: 'Add note' })).toHaveProperty('disabled', true);
      expect(within(file).getByRole('alert').textContent).toBe('The line must be a whole number from 1 up.');
    }
    expect(native.callsOf('file_annotation_add')).toEqual([]);
  });

  it.each([
    ['recent_files_scan', 'Recent files', 'read dir: permission denied', 'The recent files could not be read: read dir: permission denied. Press Try again.'],
    ['smart_file_touch', 'Suggested files', 'No space left on device', 'The file could not be counted for the suggestions: No space left on device.'],
    ['outline_for_file', 'src/lib.rs', 'read file: stream did not contain valid UTF-8', 'The outline could not be read: read file: stream did not contain valid UTF-8. Press Try again.'],
    ['file_annotation_list', 'src/lib.rs', 'Json: expected value; the file was set aside as annotations.json.bad', 'The notes could not be read: Json: expected value; the file was set aside as annotations.json.bad. Press Try again.'],
    ['reading_prefs_get', 'src/lib.rs', 'Permission denied', 'The reading layout could not be read: Permission denied. Press Try again.'],
    ['plantuml_extract', 'Diagram sources', 'Repository not found: /code/alpha', 'The PlantUML sources could not be read: Repository not found: /code/alpha. Press Try again.'],
  ])('shows the failure of %s', async (cmd, where, error, shown) => {
    native.on(cmd, () => Promise.reject(error));
    render(<FilesTab repoPath={REPO} />);
    if (where === 'src/lib.rs' || cmd === 'smart_file_touch') {
      // Recent files still list the file to open.
      fireEvent.click(await within(section('Recent files')).findByRole('button', { name: 'src/lib.rs' }));
    }
    const region = await screen.findByRole('region', { name: where });
    await waitFor(() => expect(within(region).getAllByRole('alert').map((a) => a.textContent)).toContain(shown));
  });

  it('shows the failure of adding a note and keeps what was typed', async () => {
    native.on('file_annotation_add', () => Promise.reject('Io: No space left on device'));
    const file = await openLib();
    fireEvent.change(within(file).getByLabelText('Note line'), { target: { value: '2' } });
    fireEvent.change(within(file).getByLabelText('Note text'), { target: { value: 'a thought' } });
    fireEvent.click(within(file).getByRole('button', { name: 'Add note' }));
    expect((await within(file).findByRole('alert')).textContent).toBe('The note could not be changed: Io: No space left on device.');
    expect((within(file).getByLabelText('Note text') as HTMLInputElement).value).toBe('a thought');
  });

  it.each([
    [{ kind: 'binary', rel_path: 'src/lib.rs', size: 9, reason: 'contains a zero byte' }, 'This file is not text (contains a zero byte).'],
    [{ kind: 'too_large', rel_path: 'src/lib.rs', size: 6000000 }, 'This file is too large to show (6000000 bytes).'],
    [{ kind: 'image', rel_path: 'src/lib.rs', size: 9, mime: 'image/png', data_base64: '' }, 'This file is an image.'],
    [{ kind: 'text', rel_path: 'src/lib.rs', size: 9, language_hint: 'rust', content: 'fn a() {}\n', truncated: true }, 'Only the start of the file is shown.'],
  ])('says why a %j file shows no or only part of its text', async (view, said) => {
    native.on('repo_view_file', () => view);
    const file = await openLib();
    expect((await within(file).findByRole('note')).textContent).toBe(said);
  });

  it('shows why the file could not be read', async () => {
    native.on('repo_view_file', () => Promise.reject("path 'src/lib.rs' not found: No such file or directory"));
    const file = await openLib();
    await waitFor(() =>
      expect(within(file).getAllByRole('alert').map((a) => a.textContent)).toContain(
        "The file could not be read: path 'src/lib.rs' not found: No such file or directory. Press Try again.",
      ),
    );
    expect(native.callsOf('repo_view_file')).toEqual([{ path: REPO, rel: 'src/lib.rs' }]);
  });

  it('opens a typed path the same way', async () => {
    render(<FilesTab repoPath={REPO} />);
    fireEvent.change(await screen.findByLabelText('File path'), { target: { value: '/docs/flow.puml ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    await screen.findByRole('region', { name: 'docs/flow.puml' });
    expect(native.callsOf('smart_file_touch')).toEqual([{ repoPath: REPO, relPath: 'docs/flow.puml' }]);
    expect(native.callsOf('outline_for_file')).toEqual([{ repoPath: REPO, relPath: 'docs/flow.puml' }]);
  });

  it('lists the diagram sources of both kinds and copies one', async () => {
    render(<FilesTab repoPath={REPO} />);
    const list = await within(section('Diagram sources')).findByRole('list', { name: 'Diagram sources' });
    const rows = within(list).getAllByRole('listitem');
    expect(rows.map((r) => r.querySelector('.fl-row')!.textContent)).toEqual(['PlantUMLdocs/flow.pumlCopy', 'GraphvizREADME.mdCopy']);
    fireEvent.click(within(list).getByRole('button', { name: 'Copy the graphviz source of README.md' }));
    await within(list).findByText('Copied.');
    expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: 'digraph { a -> b }\n' }]);
    expect(native.callsOf('plantuml_extract')).toEqual([{ repo: REPO }]);
  });

  it('says there are no diagram sources once both kinds were looked for', async () => {
    native.answer({ plantuml_extract: [], graphviz_extract: [] });
    render(<FilesTab repoPath={REPO} />);
    expect(await within(section('Diagram sources')).findByText('No diagram sources')).toBeTruthy();
  });

  it('copies the repository link, or says why it cannot', async () => {
    render(<FilesTab repoPath={REPO} />);
    fireEvent.click(screen.getByRole('button', { name: 'Copy link' }));
    expect((await screen.findByRole('status')).textContent).toBe('Copied https://git.example/team/alpha');
    expect(native.callsOf('drag_out_url')).toEqual([{ repoPath: REPO }]);
    expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: 'https://git.example/team/alpha' }]);

    native.on('drag_out_url', () => Promise.reject('find remote: no remotes'));
    fireEvent.click(screen.getByRole('button', { name: 'Copy link' }));
    await waitFor(() => expect(screen.getAllByRole('alert').map((a) => a.textContent)).toContain('The link could not be copied: find remote: no remotes.'));
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('removing a line note from the keyboard', () => {
  dropFocusOffDisabled();
  const note = (id: string, line: number) => ({ id, repo_path: REPO, file: 'src/lib.rs', line, body: `note ${line}`, created_ts: 1 });
  it.each([
    { what: 'the first of two', lines: [1, 3], gone: 1, lands: () => screen.getByRole('button', { name: 'Remove note on line 3' }) },
    { what: 'the last of two', lines: [1, 3], gone: 3, lands: () => screen.getByRole('button', { name: 'Remove note on line 1' }) },
    { what: 'the only one', lines: [3], gone: 3, lands: () => screen.getByLabelText('Note line') },
  ])('removing $what lands on the next Remove or the line field, not on the page', async ({ lines, gone, lands }) => {
    notes = lines.map((l) => note(`n${l}`, l));
    const file = await openLib();
    await removeLandsOn(await within(file).findByRole('button', { name: `Remove note on line ${gone}` }), lands);
  });
});
