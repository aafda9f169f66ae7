// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Sticky } from '../../api/types';
import { native } from '../../test/fakeNative';
import { DEFAULT_COLOR, StickiesSection } from './StickiesSection';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';

// A store like the native one: an empty id gets a new one, an empty colour the default.
let stickies: Sticky[];
let nextId: number;

function sticky(id: string, body: string, repo: string | null): Sticky {
  return { id, body, color: '#bfdbfe', x: 0, y: 0, w: 240, h: 160, created_ts: 1, updated_ts: 1, repo_path: repo, anchor: null };
}

beforeEach(() => {
  native.reset();
  nextId = 1;
  stickies = [sticky('s-a', 'ship on friday', REPO), sticky('s-b', 'beta waits for review', '/code/beta'), sticky('s-free', 'call back', null)];
  native.answer({
    sticky_list: () => stickies.map((s) => ({ ...s })),
    sticky_for_repo: ({ repo }: Record<string, unknown>) => stickies.filter((s) => s.repo_path === repo).map((s) => ({ ...s })),
    sticky_upsert: ({ sticky: given }: Record<string, unknown>) => {
      const s = { ...(given as Sticky), updated_ts: 5 };
      if (!s.id) s.id = `new-${nextId++}`;
      if (!s.color) s.color = DEFAULT_COLOR;
      const at = stickies.findIndex((x) => x.id === s.id);
      if (at >= 0) stickies[at] = s;
      else stickies.push(s);
      return s;
    },
    sticky_remove: ({ id }: Record<string, unknown>) => {
      stickies = stickies.filter((s) => s.id !== id);
      return null;
    },
  });
});

const list = () => screen.findByRole('list', { name: 'Stickies' });
const bodies = async () => within(await list()).getAllByRole('listitem').map((li) => li.querySelector('p')?.textContent);

describe('StickiesSection', () => {
  it("adds, edits and removes the repository's stickies", async () => {
    render(<StickiesSection repoPath={REPO} />);
    expect(await bodies()).toEqual(['ship on friday']);

    fireEvent.change(screen.getByLabelText('New sticky'), { target: { value: '  rename the flag ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add sticky' }));
    await waitFor(async () => expect(await bodies()).toEqual(['ship on friday', 'rename the flag']));
    expect(native.callsOf('sticky_upsert')).toEqual([
      { sticky: { id: '', body: 'rename the flag', color: DEFAULT_COLOR, x: 0, y: 0, w: 240, h: 160, created_ts: 0, updated_ts: 0, repo_path: REPO, anchor: null } },
    ]);
    expect((screen.getByLabelText('New sticky') as HTMLTextAreaElement).value).toBe('');

    // Editing keeps the sticky's id, colour and place; only the text changes.
    fireEvent.click(screen.getByRole('button', { name: 'Edit sticky ship on friday' }));
    fireEvent.change(screen.getByLabelText('Sticky text'), { target: { value: 'ship on monday' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(async () => expect(await bodies()).toEqual(['ship on monday', 'rename the flag']));
    expect(native.callsOf('sticky_upsert')[1]).toEqual({ sticky: { ...sticky('s-a', 'ship on monday', REPO) } });

    fireEvent.click(screen.getByRole('button', { name: 'Remove sticky rename the flag' }));
    await waitFor(async () => expect(await bodies()).toEqual(['ship on monday']));
    expect(native.callsOf('sticky_remove')).toEqual([{ id: 'new-1' }]);
  });

  it('shows every sticky with its repository once All stickies is on', async () => {
    render(<StickiesSection repoPath={REPO} />);
    await list();
    fireEvent.click(screen.getByRole('checkbox', { name: 'All stickies' }));
    await waitFor(async () => expect(await bodies()).toEqual(['ship on friday', 'beta waits for review', 'call back']));
    const repos = within(await list()).getAllByRole('listitem').map((li) => li.querySelector('.fl-sticky-repo')?.textContent);
    expect(repos).toEqual(['alpha', 'beta', 'no repository']);
    expect(native.callsOf('sticky_for_repo')).toEqual([{ repo: REPO }]);
    expect(native.callsOf('sticky_list')).toEqual([{}]);
  });

  it('shows a failed change and a failed read', async () => {
    native.on('sticky_upsert', () => Promise.reject('Io: No space left on device'));
    render(<StickiesSection repoPath={REPO} />);
    await list();
    fireEvent.change(screen.getByLabelText('New sticky'), { target: { value: 'lost?' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add sticky' }));
    expect((await screen.findByRole('alert')).textContent).toBe('The sticky could not be changed: Io: No space left on device.');
    expect((screen.getByLabelText('New sticky') as HTMLTextAreaElement).value).toBe('lost?');

    native.on('sticky_list', () => Promise.reject('Json: expected value'));
    fireEvent.click(screen.getByRole('checkbox', { name: 'All stickies' }));
    await waitFor(() =>
      expect(screen.getAllByRole('alert').map((a) => a.textContent)).toContain('The stickies could not be read: Json: expected value. Press Try again.'),
    );
  });

  it('says when the repository has none', async () => {
    stickies = [];
    render(<StickiesSection repoPath={REPO} />);
    expect(await screen.findByText('No stickies for this repository')).toBeTruthy();
  });
});

describe('removing a sticky from the keyboard', () => {
  dropFocusOffDisabled();
  it.each([
    { what: 'the first of two', mine: ['ship on friday', 'rename the flag'], gone: 'ship on friday', lands: () => screen.getByRole('button', { name: 'Remove sticky rename the flag' }) },
    { what: 'the last of two', mine: ['ship on friday', 'rename the flag'], gone: 'rename the flag', lands: () => screen.getByRole('button', { name: 'Remove sticky ship on friday' }) },
    { what: 'the only one', mine: ['ship on friday'], gone: 'ship on friday', lands: () => screen.getByLabelText('New sticky') },
  ])('removing $what lands on the next Remove or the new sticky field, not on the page', async ({ mine, gone, lands }) => {
    stickies = mine.map((body, i) => sticky(`s-${i}`, body, REPO));
    render(<StickiesSection repoPath={REPO} />);
    await removeLandsOn(await screen.findByRole('button', { name: `Remove sticky ${gone}` }), lands);
  });
});
