// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CalendarHeatmap } from '../../api/types';
import { native } from '../../test/fakeNative';
import { ChartsSection, level } from './ChartsSection';
import { bytesText } from './RepoCharts';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
vi.mock('mermaid', () => ({
  default: { render: vi.fn(async (id: string, text: string) => ({ svg: `<svg id="${id}" data-lines="${text.split('\n').length}"></svg>` })) },
}));

const REPO = '/code/alpha';
const SOURCE = `%%{init: {'theme':'dark'} }%%\ngitGraph\n   commit id: "start"\n   commit id: "abc1234" tag: "A"\n`;

const calendar: CalendarHeatmap = {
  days: [
    { date: '2026-12-23', count: 0, weekday: 3 },
    { date: '2026-12-24', count: 2, weekday: 4 },
    { date: '2026-12-25', count: 1, weekday: 5 },
  ],
  total: 3,
  max_in_day: 2,
  start_date: '2026-12-23',
  end_date: '2026-12-25',
};

function answerAll(overrides: Record<string, unknown> = {}) {
  native.answer({
    viz_calendar_heatmap: calendar,
    viz_velocity_chart: { weeks: ['2026-W51', '2026-W52'], commit_counts: [1, 3], mean: 2, max: 3 },
    viz_contribution_waterfall: { weeks: ['2026-W51', '2026-W52'], authors: ['Ann'], series: [{ author: 'Ann', counts: [1, 3] }] },
    viz_file_tree_heatmap: { files: [{ path: 'src/a.ts', touches: 4, last_touched_ts: 1_700_000_000 }], max_touches: 4 },
    viz_author_heatmap: { authors: ['Ann', 'Bob'], files: ['src/a.ts'], cells: [{ author_index: 1, file_index: 0, count: 2 }], max_count: 2 },
    viz_freshness_map: { files: [{ path: 'README.md', last_touched_ts: 1_700_000_000, age_days: 3 }], newest_ts: 1, oldest_ts: 1 },
    viz_language_breakdown: { languages: [{ language: 'Rust', bytes: 3000, files: 2, color: '#dea584' }], total_bytes: 3000, file_count: 2 },
    viz_word_cloud: { words: [{ word: 'parser', count: 5 }], total_messages: 9 },
    viz_repo_size_breakdown: { entries: [{ name: 'src', bytes: 2048, is_dir: true }], total_bytes: 2048 },
    viz_submodule_tree: { modules: [{ name: 'lib', path: 'libs/lib', url: 'https://example.com/l.git', head_oid: null, initialized: false }] },
    viz_branch_dep_graph: {
      nodes: [
        { name: 'main', head_oid: 'a'.repeat(40), is_head: true, ahead: 1, behind: 0 },
        { name: 'feature', head_oid: 'b'.repeat(40), is_head: false, ahead: 0, behind: 0 },
      ],
      edges: [{ from: 'main', to: 'feature', merge_base: 'c'.repeat(40), commits_ahead: 2 }],
    },
    forge_for_repo: null,
    viz_mermaid_commit_graph: { source: SOURCE, commits_included: 1, branches_seen: 1 },
    ...overrides,
  });
}

beforeEach(() => native.reset());
afterEach(cleanup);

describe('charts section', () => {
  it('draws the calendar from the start date weekday with a level per day', async () => {
    answerAll();
    render(<ChartsSection repoPath={REPO} />);
    const grid = await screen.findByRole('table', { name: 'Commits per day' });
    // A row per weekday, each day a named cell in its weekday's row and its week's column.
    const rows = within(grid).getAllByRole('row');
    expect(rows.map((r) => r.getAttribute('aria-label'))).toEqual(['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday']);
    const days = within(grid).getAllByRole('cell');
    expect(days.map((d) => [d.getAttribute('aria-label'), d.closest('[role="row"]')?.getAttribute('aria-label'), d.style.gridRow, d.style.gridColumn])).toEqual([
      ['2026-12-23: 0 commits', 'Wednesday', '4', '1'],
      ['2026-12-24: 2 commits', 'Thursday', '5', '1'],
      ['2026-12-25: 1 commit', 'Friday', '6', '1'],
    ]);
    expect(days[1].className).toContain('ins-l4');
    expect(days[2].className).toContain('ins-l2');
    expect(grid.tabIndex).toBe(0);
    expect(screen.getByText(/3 commits from 2026-12-23 to 2026-12-25/)).toBeTruthy();
    expect(native.callsOf('viz_calendar_heatmap')[0]).toEqual({ path: REPO, daysBack: 365 });
    fireEvent.change(screen.getByLabelText('Calendar window'), { target: { value: '90' } });
    await waitFor(() => expect(native.callsOf('viz_calendar_heatmap').at(-1)).toEqual({ path: REPO, daysBack: 90 }));
  });

  it('shows weekly, file, tree and branch charts', async () => {
    answerAll();
    render(<ChartsSection repoPath={REPO} />);
    expect(await screen.findByText('2.0 commits a week on average, 3 at most')).toBeTruthy();
    expect(await screen.findAllByText('src/a.ts')).toHaveLength(2);
    expect(screen.getByTitle('Bob, src/a.ts: 2 commits').textContent).toBe('2');
    expect(await screen.findByText('3 days ago')).toBeTruthy();
    expect(await screen.findByText('2 files · 2.9 KB')).toBeTruthy();
    expect(await screen.findByText('parser')).toBeTruthy();
    expect(await screen.findByText('not cloned')).toBeTruthy();
    expect(await screen.findByText('2 commits since ccccccc')).toBeTruthy();
    expect(screen.getByText('trunk')).toBeTruthy();
  });

  it('shows each chart command error in its own chart', async () => {
    answerAll({
      viz_velocity_chart: () => {
        throw 'repo not found at';
      },
    });
    render(<ChartsSection repoPath={REPO} />);
    const velocity = await screen.findByRole('region', { name: 'Velocity' });
    await waitFor(() => expect(within(velocity).getByText('repo not found at')).toBeTruthy());
    expect(await screen.findByText('parser')).toBeTruthy();
  });

  it('ages only the open pull requests, and says when no forge is set up', async () => {
    answerAll();
    const { unmount } = render(<ChartsSection repoPath={REPO} />);
    expect(await screen.findByText('No forge is known for this repository.')).toBeTruthy();
    unmount();

    answerAll({
      forge_for_repo: () => {
        throw "invalid argument: repo has no 'origin' remote";
      },
    });
    const second = render(<ChartsSection repoPath={REPO} />);
    expect(await screen.findByText("No forge for this repository (invalid argument: repo has no 'origin' remote).")).toBeTruthy();
    second.unmount();

    answerAll({
      forge_for_repo: { kind: 'gitlab', host: 'git.example', project: 'a/b' },
      forge_has_token: true,
      list_mrs: [
        { number: 1, state: 'opened', created_at: '2026-12-20T00:00:00Z' },
        { number: 2, state: 'merged', created_at: '2026-12-01T00:00:00Z' },
      ],
      viz_pr_aging: [{ label: '<1 day', min_days: 0, max_days: 1, count: 1 }],
    });
    render(<ChartsSection repoPath={REPO} />);
    await waitFor(() => expect(native.callsOf('viz_pr_aging')).toHaveLength(1));
    const req = native.callsOf('viz_pr_aging')[0].req as { opened_timestamps: number[] };
    expect(req.opened_timestamps).toEqual([Date.parse('2026-12-20T00:00:00Z') / 1000]);
    expect(await screen.findByText('<1 day')).toBeTruthy();
  });

  it('draws the Mermaid graph and copies its text', async () => {
    answerAll();
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    render(<ChartsSection repoPath={REPO} />);
    const drawing = await screen.findByTestId('mermaid-drawing');
    await waitFor(() => expect(drawing.querySelector('svg')).toBeTruthy());
    expect(drawing.querySelector('svg')!.getAttribute('data-lines')).toBe('5');
    fireEvent.click(screen.getByRole('button', { name: 'Copy the Mermaid text' }));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith(SOURCE));
  });

  it('names every drawing, says in words what it shows, and lets the keyboard reach every scrolled area', async () => {
    answerAll();
    render(<ChartsSection repoPath={REPO} />);
    const drawing = await screen.findByTestId('mermaid-drawing');
    await waitFor(() => expect(drawing.querySelector('svg')).toBeTruthy());
    const svg = drawing.querySelector('svg')!;
    expect(svg.getAttribute('role')).toBe('img');
    expect(svg.getAttribute('aria-label')).toMatch(/^Commit graph of \d+ commits? on \d+ branch/);
    await screen.findByText('2.0 commits a week on average, 3 at most');
    await screen.findByText('3 days ago');
    // A drawing made of boxes is one picture with its values in its name.
    for (const bars of document.querySelectorAll('.ins-bars, .ins-stack')) {
      expect(bars.getAttribute('role')).toBe('img');
      expect(bars.getAttribute('aria-label')).toMatch(/: ./);
    }
    const scrolled = [...document.querySelectorAll('.ins-scroll, .ins-list, .ins-mermaid, .ins-source, .ins-calendar')];
    expect(scrolled.length).toBeGreaterThanOrEqual(5);
    expect(scrolled.filter((e) => (e as HTMLElement).tabIndex !== 0).map((e) => e.className)).toEqual([]);
    for (const region of document.querySelectorAll('.ins-scroll, .ins-mermaid')) expect(region.getAttribute('aria-label')).toBeTruthy();
  });
});

describe('chart helpers', () => {
  it('levels and sizes', () => {
    expect([level(0, 4), level(1, 4), level(2, 4), level(4, 4), level(3, 0)]).toEqual([0, 1, 2, 4, 0]);
    expect([bytesText(512), bytesText(2048), bytesText(5 * 1024 * 1024)]).toEqual(['512 B', '2.0 KB', '5.0 MB']);
  });
});
