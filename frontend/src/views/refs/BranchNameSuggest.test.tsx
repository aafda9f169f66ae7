// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBackend, fails, type FakeBackend, type Handler } from './fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { BranchesTab } = await import('./BranchesTab');
const { branchNamesFrom } = await import('./BranchNameSuggest');

function setup(handlers: Record<string, Handler> = {}) {
  backend = fakeBackend({
    repo_branches: () => ({ local: [], remote: [] }),
    ai_default_provider_get: () => 'anthropic',
    ai_provider_model_get: () => '',
    ai_branch_name: () => ({ candidates: ['1. fix/login-timeout', '`feat/session-expiry`', 'fix/login-timeout', 'Here are some names:'], used_provider: 'anthropic' }),
    repo_checkout: () => ({ branch: 'feat/session-expiry', tracking: null, stashed: null }),
    ...handlers,
  });
  render(<BranchesTab repoPath="/r" />);
}

beforeEach(() => setup());
afterEach(cleanup);

async function suggest(seed: string) {
  fireEvent.click(screen.getByRole('button', { name: 'Suggest a name with AI…' }));
  fireEvent.change(screen.getByRole('textbox', { name: 'What the branch is for' }), { target: { value: seed } });
  fireEvent.submit(screen.getByRole('form', { name: 'Describe the work' }));
}

describe('branch name suggestions', () => {
  it.each([
    [['feature/x', 'feature/x'], ['feature/x']],
    [['2) "fix/y"', "'chore/z'"], ['fix/y', 'chore/z']],
    [['```', 'Sure, here you go', '', '--force'], []],
  ])('keeps only usable names of %j', (lines, names) => {
    expect(branchNamesFrom(lines)).toEqual(names);
  });

  it('asks with the described work and puts the picked name in the new-branch field, ready to create', async () => {
    await suggest('  fix the login timeout ');
    const names = within(await screen.findByRole('list', { name: 'Suggested names' }));
    expect(backend.callsOf('ai_branch_name')).toEqual([{ req: { seed: 'fix the login timeout', provider: 'anthropic' } }]);
    expect(names.getAllByRole('button').map((b) => b.textContent)).toEqual(['fix/login-timeout', 'feat/session-expiry']);
    fireEvent.click(names.getByRole('button', { name: 'Use feat/session-expiry' }));
    const field = screen.getByRole('textbox', { name: 'New branch name' }) as HTMLInputElement;
    expect(field.value).toBe('feat/session-expiry');
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(backend.callsOf('repo_checkout')).toEqual([{ path: '/r', branch: 'feat/session-expiry', createIfMissing: true }]));
  });

  it('cannot ask without a description', () => {
    fireEvent.click(screen.getByRole('button', { name: 'Suggest a name with AI…' }));
    expect(screen.getByRole('button', { name: 'Suggest' })).toHaveProperty('disabled', true);
  });

  it.each([
    ['no usable name came', { ai_branch_name: () => ({ candidates: ['```'] }) }, /No usable name came back/],
    ['the provider fails', { ai_branch_name: fails('anthropic: HTTP 529 overloaded') }, /anthropic: HTTP 529 overloaded/],
  ])('says so when %s, and leaves the field alone', async (_, handlers, text) => {
    cleanup();
    setup(handlers);
    const field = screen.getByRole('textbox', { name: 'New branch name' }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'mine' } });
    await suggest('anything');
    expect(await screen.findByText(text)).toBeTruthy();
    expect(field.value).toBe('mine');
  });
});
