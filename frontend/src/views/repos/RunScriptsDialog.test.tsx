import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import { RepoRow } from './RepoListView';
import { RunScriptsDialog } from './RunScriptsDialog';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => native.reset());

const scripts = [
  { label: 'npm: test', command: 'npm run test', source: 'package.json' },
  { label: 'make: build', command: 'make build', source: 'Makefile' },
];

describe('scripts of a repository', () => {
  it('lists what the repository defines and copies a command line, runs nothing itself', async () => {
    native.answer({ run_scripts_detect: scripts, 'plugin:clipboard-manager|write_text': null, open_in_shell: null });
    render(<RunScriptsDialog path="/code/alpha" name="alpha" onClose={() => {}} />);
    const list = await screen.findByRole('list', { name: 'Scripts' });
    const items = within(list).getAllByRole('listitem');
    expect(items.map((li) => li.getAttribute('aria-label'))).toEqual(['npm: test', 'make: build']);
    expect(items[1].textContent).toContain('make buildfrom Makefile');
    expect(native.callsOf('run_scripts_detect')).toEqual([{ repo: '/code/alpha' }]);

    await userEvent.click(within(items[1]).getByRole('button', { name: 'Copy make: build' }));
    expect((await screen.findByRole('status')).textContent).toBe('Copied: make build');
    expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: 'make build' }]);
    await userEvent.click(screen.getByRole('button', { name: 'Open terminal' }));
    expect(native.callsOf('open_in_shell')).toEqual([{ path: '/code/alpha' }]);
    expect(native.calls.map((c) => c.cmd).filter((c) => /run|task/.test(c) && c !== 'run_scripts_detect')).toEqual([]);
  });

  it.each([
    ['no scripts', () => [], /No scripts found/],
    ['a failed read', () => Promise.reject('permission denied'), /^permission denied Check that the folder \/code\/alpha can be read\.$/],
  ])('says so for %s', async (_name, reply, text) => {
    native.on('run_scripts_detect', reply);
    render(<RunScriptsDialog path="/code/alpha" name="alpha" onClose={() => {}} />);
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it('a failed copy or terminal says what to do by hand', async () => {
    native.answer({
      run_scripts_detect: scripts,
      'plugin:clipboard-manager|write_text': () => Promise.reject('No clipboard'),
      open_in_shell: () => Promise.reject('No terminal found'),
    });
    render(<RunScriptsDialog path="/code/alpha" name="alpha" onClose={() => {}} />);
    await userEvent.click(await screen.findByRole('button', { name: 'Copy npm: test' }));
    expect((await screen.findByRole('alert')).textContent).toBe('No clipboard Select the command and copy it by hand.');
    await userEvent.click(screen.getByRole('button', { name: 'Open terminal' }));
    expect((await screen.findByRole('alert')).textContent).toBe('No terminal found Open a terminal in /code/alpha yourself.');
  });

  it('a repository row offers its scripts', async () => {
    const onScripts = vi.fn();
    render(<RepoRow entry={{ repo: { path: '/code/alpha', name: 'alpha', parent: '/code' } }} index={0} selected onOpen={() => {}} onScripts={onScripts} />);
    await userEvent.click(screen.getByRole('button', { name: 'Scripts of alpha' }));
    expect(onScripts).toHaveBeenCalledTimes(1);
  });
});
