import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, DiscoveredRepo, MultiCloneSummary } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import { MultiCloneDialog } from './MultiCloneDialog';
import RepoListView from './RepoListView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => native.reset());

function open(onCloned = vi.fn()) {
  render(<MultiCloneDialog defaultFolder="/home/me/code" home="/home/me" onClose={() => {}} onCloned={onCloned} />);
  return onCloned;
}

const form = () => screen.getByRole('dialog', { name: 'Clone several repositories' });

describe('clone several', () => {
  it.each([
    ['', '~/code', 'Give at least one address, one per line.'],
    ['https://h.test/a.git\n--upload-pack=evil', '~/code', 'An address cannot start with a dash: --upload-pack=evil'],
    ['https://h.test/a.git\nhttps://h.test/..', '~/code', 'Each address needs a repository name at its end.'],
    ['https://h.test/a.git', 'code', 'Give a full folder path, starting with "/" or "~".'],
  ])('refuses %j into %j before asking git', async (urls, folder, message) => {
    open();
    if (urls) await userEvent.type(within(form()).getByLabelText('Addresses'), urls);
    const into = within(form()).getByLabelText('Into folder');
    await userEvent.clear(into);
    await userEvent.type(into, folder);
    await userEvent.click(within(form()).getByRole('button', { name: 'Clone all' }));
    expect(within(form()).getByRole('alert').textContent).toBe(message);
    expect(native.callsOf('multi_clone')).toEqual([]);
  });

  it('sends the addresses in order, shows them while git runs, then each outcome in order with what to do next', async () => {
    let finish: (s: MultiCloneSummary) => void = () => {};
    native.on('multi_clone', () => new Promise((ok) => (finish = ok)));
    const onCloned = open();
    await userEvent.type(within(form()).getByLabelText('Addresses'), ' /srv/a.git \n\n/srv/missing.git\n/srv/b.git');
    await userEvent.selectOptions(within(form()).getByLabelText('At once'), '2');
    await userEvent.click(within(form()).getByRole('button', { name: 'Clone all' }));

    const running = await screen.findByRole('list', { name: 'Cloning' });
    expect(within(running).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['/srv/a.git', '/srv/missing.git', '/srv/b.git']);
    expect(native.callsOf('multi_clone')).toEqual([
      { req: { urls: ['/srv/a.git', '/srv/missing.git', '/srv/b.git'], root: '/home/me/code', parallelism: 2 } },
    ]);
    expect((within(form()).getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true);

    finish({
      ok_count: 2,
      error_count: 1,
      outcomes: [
        { url: '/srv/a.git', ok: true, destination: '/home/me/code/a', error: null },
        { url: '/srv/missing.git', ok: false, destination: '/home/me/code/missing', error: "fatal: repository '/srv/missing.git' does not exist" },
        { url: '/srv/b.git', ok: true, destination: '/home/me/code/b', error: null },
      ],
    });
    const outcomes = await screen.findByRole('list', { name: 'Clone outcomes' });
    const items = within(outcomes).getAllByRole('listitem');
    expect(items.map((li) => li.getAttribute('aria-label'))).toEqual(['/srv/a.git', '/srv/missing.git', '/srv/b.git']);
    expect(items[0].textContent).toBe('cloned /srv/a.git into ~/code/a');
    expect(items[1].textContent).toBe("failed /srv/missing.git fatal: repository '/srv/missing.git' does not exist Check the address, then clone it again.");
    expect(screen.getByText('2 repositories cloned, 1 failed')).toBeTruthy();
    await waitFor(() => expect(onCloned).toHaveBeenCalledWith(['/home/me/code/a', '/home/me/code/b']));
    expect(screen.queryByRole('list', { name: 'Cloning' })).toBeNull();
  });

  it('keeps the form and shows the reason when the whole request is refused', async () => {
    native.on('multi_clone', () => Promise.reject('clone root must be a directory'));
    const onCloned = open();
    await userEvent.type(within(form()).getByLabelText('Addresses'), '/srv/a.git');
    await userEvent.click(within(form()).getByRole('button', { name: 'Clone all' }));
    expect((await within(form()).findByRole('alert')).textContent).toContain('clone root must be a directory');
    expect((within(form()).getByLabelText('Addresses') as HTMLTextAreaElement).value).toBe('/srv/a.git');
    expect(onCloned).not.toHaveBeenCalled();
  });
});

describe('clone several from the repository list', () => {
  const config = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;
  const repo = (path: string): DiscoveredRepo => ({ path, name: path.split('/').pop()!, parent: path.slice(0, path.lastIndexOf('/')) });

  it('finds clones under a searched folder by searching again, and adds clones elsewhere one by one', async () => {
    let found = [repo('/code/alpha')];
    native.answer({
      load_config: config,
      discover_repos: () => found,
      repo_status: () => new Promise(() => {}),
      multi_clone: ({ req }: Record<string, unknown>) => {
        const root = (req as { root: string }).root;
        if (root === '/code') found = [...found, repo('/code/one')];
        return {
          ok_count: 1,
          error_count: 0,
          outcomes: [{ url: '/srv/one.git', ok: true, destination: `${root}/one`, error: null }],
        };
      },
      add_path: ({ extra }: Record<string, unknown>) => ({ ...config, extra_paths: [String(extra)] }),
    });
    render(
      <AppProvider>
        <ConfirmProvider>
          <ReposProvider>
            <RepoListView onOpen={() => {}} />
          </ReposProvider>
        </ConfirmProvider>
      </AppProvider>,
    );
    await screen.findByText('alpha');
    const cloneInto = async (folder: string) => {
      await userEvent.click(screen.getByRole('button', { name: 'Clone several…' }));
      await screen.findByRole('dialog', { name: 'Clone several repositories' });
      await userEvent.type(within(form()).getByLabelText('Addresses'), '/srv/one.git');
      const into = within(form()).getByLabelText('Into folder');
      await userEvent.clear(into);
      await userEvent.type(into, folder);
      await userEvent.click(within(form()).getByRole('button', { name: 'Clone all' }));
      await screen.findByText('1 repository cloned');
    };
    const searches = native.callsOf('discover_repos').length;
    await cloneInto('/code');
    await screen.findByText('one');
    expect(native.callsOf('discover_repos').length).toBe(searches + 1);
    expect(native.callsOf('add_path')).toEqual([]);

    await userEvent.click(within(form()).getByRole('button', { name: 'Close' }));
    await cloneInto('/elsewhere');
    await waitFor(() => expect(native.callsOf('add_path')).toEqual([{ extra: '/elsewhere/one' }]));
  });
});
