// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { CsvSection, DependencySection, PdfSection } from './DataViews';
import { Graph3dSection, project, TimeLapseSection } from './HistoryViews';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';
beforeEach(() => native.reset());
afterEach(cleanup);

describe('workbench views', () => {
  it('lists manifests and the links between repositories', async () => {
    native.answer({
      viz_cross_repo_deps: {
        repos: [
          { repo_path: '/code/web', repo_name: 'web', language: 'node', manifest: 'package.json', depends_on: ['lib', 'zod'] },
          { repo_path: '/code/lib', repo_name: 'lib', language: 'node', manifest: 'package.json', depends_on: [] },
        ],
        edges: [{ from_repo: '/code/web', to_repo: '/code/lib', dep_name: 'lib' }],
      },
    });
    render(<DependencySection repos={['/code/web', '/code/lib']} />);
    const links = await screen.findByRole('list', { name: 'Links' });
    expect(links.textContent).toBe('web→ liblib');
    expect(native.callsOf('viz_cross_repo_deps')).toEqual([{ paths: ['/code/web', '/code/lib'] }]);
    expect(within(screen.getByRole('table', { name: 'Manifests' })).getAllByRole('row')).toHaveLength(3);
  });

  it('compares two CSV texts with the chosen separator and header flag', async () => {
    native.answer({
      viz_csv_diff: {
        headers_a: ['x', 'y'],
        headers_b: ['x', 'y'],
        rows: [
          { kind: 'added', left_index: null, right_index: 0, cells_a: [], cells_b: ['1', '3'], cell_changes: [true, true] },
          { kind: 'removed', left_index: 0, right_index: null, cells_a: ['1', '2'], cells_b: [], cell_changes: [true, true] },
        ],
        added: 1,
        removed: 1,
        modified: 0,
        unchanged: 0,
      },
    });
    render(<CsvSection />);
    fireEvent.change(screen.getByLabelText('First CSV'), { target: { value: 'x;y\n1;2' } });
    fireEvent.change(screen.getByLabelText('Second CSV'), { target: { value: 'x;y\n1;3' } });
    fireEvent.change(screen.getByLabelText('Separator'), { target: { value: ';' } });
    fireEvent.click(screen.getByRole('button', { name: 'Compare' }));
    expect((await screen.findByTestId('csv-counts')).textContent).toBe('1 added, 1 removed, 0 unchanged');
    expect(native.callsOf('viz_csv_diff')).toEqual([{ req: { a: 'x;y\n1;2', b: 'x;y\n1;3', delimiter: ';', has_header: true } }]);
    const rows = within(screen.getByRole('table', { name: 'Rows' })).getAllByRole('row');
    expect(rows.map((r) => r.textContent)).toEqual(['xy', '+13', '−12']);
  });

  it('shows which PDF pages changed, and the refusal of a path outside the tree', async () => {
    const span = (index: number, hash: string) => ({ index, byte_start: index * 10, byte_end: index * 10 + 10, hash });
    native.answer({
      viz_pdf_pages: { a_pages: [span(0, 'a'), span(1, 'b')], b_pages: [span(0, 'a'), span(1, 'c'), span(2, 'd')], pages_added: 1, pages_removed: 0, pages_changed: 1, size_a: 20, size_b: 30 },
    });
    render(<PdfSection repoPath={REPO} />);
    fireEvent.change(screen.getByLabelText('PDF file'), { target: { value: 'docs/m.pdf' } });
    fireEvent.click(screen.getByRole('button', { name: 'Compare pages' }));
    expect((await screen.findByTestId('pdf-counts')).textContent).toContain('1 changed, 1 added, 0 removed');
    const pages = within(screen.getByRole('list', { name: 'Pages' })).getAllByRole('listitem');
    expect(pages.map((p) => p.className.replace('wb-page wb-page-', ''))).toEqual(['same', 'changed', 'added']);
    expect(native.callsOf('viz_pdf_pages')).toEqual([{ path: REPO, file: 'docs/m.pdf', staged: false }]);

    native.on('viz_pdf_pages', () => {
      throw 'invalid argument: path traversal rejected';
    });
    fireEvent.change(screen.getByLabelText('PDF file'), { target: { value: '../x.pdf' } });
    fireEvent.click(screen.getByRole('button', { name: 'Compare pages' }));
    expect(await screen.findByText(/path traversal rejected/)).toBeTruthy();
  });

  it('steps through the time lapse and asks for more frames', async () => {
    const frame = (ts: number, date: string, commits: number, authors: number) => ({ ts, date, commits_to_date: commits, authors_seen: authors, files_in_tree: 4 });
    native.answer({
      viz_time_lapse: { frames: [frame(1, '2026-01-01', 1, 1), frame(2, '2026-02-01', 5, 2), frame(3, '2026-03-01', 9, 3)], first_commit_ts: 0, last_commit_ts: 3 },
    });
    render(<TimeLapseSection repoPath={REPO} />);
    expect((await screen.findByTestId('lapse-frame')).textContent).toBe('2026-03-01: 9 commits, 3 authors');
    fireEvent.change(screen.getByLabelText('Frame'), { target: { value: '1' } });
    expect(screen.getByTestId('lapse-frame').textContent).toBe('2026-02-01: 5 commits, 2 authors');
    fireEvent.change(screen.getByLabelText('Frames'), { target: { value: '200' } });
    await waitFor(() => expect(native.callsOf('viz_time_lapse')).toEqual([{ path: REPO, frameCount: 30 }, { path: REPO, frameCount: 200 }]));
  });

  it('draws the 3D graph with its lanes and turns it', async () => {
    const node = (oid: string, lane: number, y: number, z = 0) => ({ oid, short_oid: oid.slice(0, 7), message: oid, author: lane ? 'Bob' : 'Ann', when: 0, x: lane * 1.4, y, z, lane });
    native.answer({
      viz_commit_graph_3d: {
        nodes: [node('m', 0, 0, 0.8), node('b', 1, -0.6), node('a', 0, -1.2)],
        edges: [
          { from: 'm', to: 'b', is_merge: true },
          { from: 'm', to: 'a', is_merge: true },
          { from: 'b', to: 'a', is_merge: false },
          { from: 'a', to: 'gone', is_merge: false },
        ],
        lane_count: 2,
        author_lanes: ['Ann', 'Bob'],
      },
    });
    render(<Graph3dSection repoPath={REPO} />);
    const svg = await screen.findByRole('img', { name: '3 commits on 2 lanes' });
    expect(svg.querySelectorAll('circle')).toHaveLength(3);
    expect(svg.querySelectorAll('line')).toHaveLength(3); // no line to a parent outside the graph
    expect(svg.querySelectorAll('line.wb-edge-merge')).toHaveLength(2);
    expect(screen.getByLabelText('Lanes').textContent).toContain('Bob');
    expect(project(1, -1, 0, 0)).toEqual({ sx: 1, sy: 1, depth: 0 });
    expect(project(0, 0, 1, Math.PI / 2).sx).toBeCloseTo(1);
    fireEvent.change(screen.getByLabelText('Commits in the graph'), { target: { value: '2000' } });
    await waitFor(() => expect(native.callsOf('viz_commit_graph_3d')).toEqual([{ path: REPO, maxCommits: 120 }, { path: REPO, maxCommits: 2000 }]));
  });
});
