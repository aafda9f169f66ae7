// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { lanePitch } from './graph';
import { CommitList, defaultColumns, fitColumns } from './GraphList';
import { commitInfo, graphRow } from './fixtures';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('the graph column', () => {
  it.each([
    ['lanes that fit keep their full width', 4, 112, 14],
    ['many lanes squeeze, down to the narrowest lane (past it they are cut)', 40, 112, 4],
    ['some lanes squeeze a little', 10, 112, 11.2],
  ])('%s', (_name, lanes, width, pitch) => expect(lanePitch(lanes, width)).toBe(pitch));

  it.each([
    ['a wide list draws every column as asked', 1200, { graph: 112, author: 120, oid: true }],
    ['a narrower one drops the commit id first, then narrows the author', 500, { graph: 112, author: 94, oid: false }],
    ['an author column too narrow to read goes', 410, { graph: 112, author: 0, oid: false }],
    ['and at last narrows the graph, never below its least', 300, { graph: 28, author: 0, oid: false }],
  ])('%s', (_name, width, want) => expect(fitColumns(width, defaultColumns)).toEqual(want));

  it.each([
    ['a narrow list narrows the graph down to the width its title reads in', 300, 112, 40, 40],
    ['a graph already narrower than its title is not narrowed further', 300, 36, 40, 36],
    ['a title narrower than the least width: the least holds', 300, 112, 20, 28],
    ['room enough: the graph keeps what was asked', 1200, 112, 40, 112],
  ])('%s', (_name, width, graph, least, want) =>
    expect(fitColumns(width, { ...defaultColumns, graph }, Math.max(28, least)).graph).toBe(want));

  it('resizes the graph and author columns from the keyboard and keeps the widths', () => {
    // Forty lanes beside each other: the drawing is squeezed into the column, not widened.
    const commits = [graphRow(commitInfo('a'.repeat(40), 'Wide'), { lane: 39, edges: [39] })];
    const { unmount } = render(<CommitList commits={commits} refs={{}} selected={null} onSelect={() => {}} label="Commit graph" graph />);
    const svg = () => document.querySelector('svg.qm-graph-cell')!;
    expect(svg().getAttribute('width')).toBe('112');
    expect(svg().getAttribute('data-pitch')).toBe('4');
    const handle = screen.getByRole('separator', { name: 'Width of the graph column' });
    fireEvent.keyDown(handle, { key: 'ArrowRight', shiftKey: true });
    expect(svg().getAttribute('width')).toBe('152');
    fireEvent.keyDown(screen.getByRole('separator', { name: 'Width of the author column' }), { key: 'ArrowRight' });
    expect((document.querySelector('.qm-commit-author') as HTMLElement).style.flexBasis).toBe('112px');
    unmount();
    render(<CommitList commits={commits} refs={{}} selected={null} onSelect={() => {}} label="Commit graph" graph />);
    expect(svg().getAttribute('width')).toBe('152');
  });

  it('keeps the subject readable beside many labels', () => {
    const c = commitInfo('b'.repeat(40), 'Fix the parser');
    const refs = { [c.oid]: ['main', 'origin/main', 'v1', 'v2'].map((name, i) => ({ name, kind: i === 1 ? 'remote' : i > 1 ? 'tag' : 'branch', is_head: i === 0 })) };
    render(<CommitList commits={[graphRow(c)]} refs={refs as never} selected={null} onSelect={() => {}} label="Commit graph" graph />);
    expect([...document.querySelectorAll('.qm-ref')].map((e) => e.textContent)).toEqual(['main', 'origin/main', '+2']);
    expect(document.querySelector('.qm-commit-subject')?.textContent).toBe('Fix the parser');
  });

  it('marks where a shallow clone\'s history is cut, and only there', () => {
    const cut = graphRow(commitInfo('c'.repeat(40), 'Where the clone stops'), { shallow: true });
    const whole = graphRow(commitInfo('d'.repeat(40), 'A full commit', ['e'.repeat(40)]), { edges: [0] });
    render(<CommitList commits={[whole, cut]} refs={{}} selected={null} onSelect={() => {}} label="Commit graph" graph />);
    const rows = [...document.querySelectorAll('[data-oid]')];
    expect(rows.map((r) => r.querySelector('.qm-history-cut')?.textContent ?? null)).toEqual([null, 'history cut']);
    expect(rows.map((r) => r.querySelectorAll('.qm-lane-cut').length)).toEqual([0, 1]);
  });
});

describe('the commit list for a screen reader', () => {
  it('is one focusable listbox whose options carry the selection and name subject, author and date', () => {
    const a = { ...commitInfo('a'.repeat(40), 'Fix the parser'), author_name: 'Ann Example' };
    const b = { ...commitInfo('b'.repeat(40), 'Add the lexer'), author_name: 'Bo Example' };
    const picked: string[] = [];
    const { rerender } = render(
      <CommitList commits={[a, b]} refs={{}} selected={a.oid} onSelect={(c) => picked.push(c.oid)} label="Commit graph" />,
    );
    const list = screen.getByRole('listbox', { name: 'Commit graph' });
    expect(list.tabIndex).toBe(0);
    const options = screen.getAllByRole('option');
    expect(options.map((o) => o.getAttribute('aria-selected'))).toEqual(['true', 'false']);
    // Named by what it shows, so the name holds all the row's text.
    expect(options[1].getAttribute('aria-label')).toBeNull();
    const name = options[1].textContent!;
    expect(name).toContain('Add the lexer');
    expect(name).toContain('Bo Example');
    expect(name).toMatch(/ago|\d{4}-\d{2}-\d{2}/);
    // The focus stays on the list; the selected row is the one announced.
    expect(list.getAttribute('aria-activedescendant')).toBe(options[0].id);
    expect(document.getElementById(list.getAttribute('aria-describedby')!)?.textContent).toMatch(/Arrow keys/);
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(picked).toEqual([b.oid]);
    rerender(<CommitList commits={[a, b]} refs={{}} selected={b.oid} onSelect={() => {}} label="Commit graph" />);
    expect(list.getAttribute('aria-activedescendant')).toBe(screen.getAllByRole('option')[1].id);
  });
});
