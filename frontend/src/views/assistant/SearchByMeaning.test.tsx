// @vitest-environment jsdom
import { fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { AssistantTab } from './AssistantTab';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';

beforeEach(() => native.reset());

describe('Search by meaning', () => {
  it('asks for a refresh when there is no index, then lists the hits, which open', async () => {
    let indexed = false;
    native.answer({
      ai_semantic_search: (args: Record<string, unknown>) => {
        if (!indexed) throw 'no embeddings cache for this repo';
        expect(args.req).toEqual({ repo: REPO, query: 'save settings' });
        return [
          { repo: REPO, file: 'src/settings.rs', line: 26, preview: 'fn save() {}', score: 0.8125 },
          { repo: REPO, file: 'src/gone.rs', line: 1, preview: '', score: 0.25 },
        ];
      },
      ai_semantic_refresh: (args: Record<string, unknown>) => {
        expect(args.req).toEqual({ repo: REPO });
        indexed = true;
        return { repo: REPO, rows: 12, dim: 256, version: 1, built_at: 1_700_000_000 };
      },
    });
    const onOpen = vi.fn();
    render(<AssistantTab repoPath={REPO} onOpenFile={onOpen} />);
    const section = screen.getByRole('region', { name: 'Search by meaning' });
    const search = within(section).getByRole('button', { name: 'Search' }) as HTMLButtonElement;
    expect(search.disabled).toBe(true);
    fireEvent.change(within(section).getByRole('textbox', { name: 'Meaning query' }), { target: { value: 'save settings' } });
    fireEvent.click(search);
    expect(await within(section).findByText('This repository has no index yet: press Refresh index first.')).toBeTruthy();

    fireEvent.click(within(section).getByRole('button', { name: 'Refresh index' }));
    expect(await within(section).findByText(/Indexed 12 chunks at/)).toBeTruthy();
    fireEvent.click(search);
    const hits = await within(section).findByRole('list', { name: 'Meaning hits' });
    expect(hits.textContent).toContain('score 0.813');
    expect(hits.textContent).toContain('fn save() {}');
    expect(hits.textContent).toContain('The file can no longer be read.');
    fireEvent.click(within(hits).getByRole('button', { name: 'src/settings.rs:26' }));
    expect(onOpen).toHaveBeenCalledWith('src/settings.rs', 26);
  });

  it('says when nothing is close and shows other errors as they are', async () => {
    let calls = 0;
    native.answer({
      ai_semantic_search: () => {
        calls += 1;
        if (calls === 2) throw 'embeddings cache version mismatch';
        return [];
      },
      ai_semantic_refresh: () => {
        throw 'repo not found at';
      },
    });
    render(<AssistantTab repoPath={REPO} onOpenFile={vi.fn()} />);
    fireEvent.change(screen.getByRole('textbox', { name: 'Meaning query' }), { target: { value: 'x y' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    expect(await screen.findByText('Nothing close in meaning')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    expect(await screen.findByText(/embeddings cache version mismatch/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Refresh index' }));
    expect(await screen.findByText(/repo not found at/)).toBeTruthy();
  });
});
