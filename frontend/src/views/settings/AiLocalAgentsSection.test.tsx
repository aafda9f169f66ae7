import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { LocalCliStatus } from '../../api/types';
import { native } from '../../test/fakeNative';
import { AiLocalAgentsSection } from './AiLocalAgentsSection';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const status = (over: Partial<LocalCliStatus> = {}): LocalCliStatus => ({
  installed: true,
  authenticated: true,
  version: '2.1.0 (Claude Code)',
  auth_mode: 'subscription',
  message: 'Claude is signed in and ready for subscription-backed AI requests.',
  ...over,
});

const card = async (name: string) => within(await screen.findByRole('listitem', { name }));

beforeEach(() => {
  native.reset();
  native.answer({
    codex_local_status: status({ authenticated: false, auth_mode: null, version: 'codex-cli 0.50.0', message: 'Codex is installed but not signed in.' }),
    claude_local_status: status(),
    grok_local_status: status({ installed: false, authenticated: false, version: null, auth_mode: null, message: 'Grok CLI was not found.' }),
    codex_local_settings_get: { model: 'account-default', reasoning_effort: 'medium', speed: 'standard' },
    claude_local_settings_get: { model: 'account-default' },
    grok_local_settings_get: { model: 'account-default' },
  });
});

describe('local agents', () => {
  it('shows each agent as found, and offers sign-in and test only to installed ones', async () => {
    render(<AiLocalAgentsSection />);
    const codex = await card('Codex agent');
    expect(await codex.findByText('Not signed in')).toBeTruthy();
    expect(codex.getByText('codex-cli 0.50.0')).toBeTruthy();
    expect(codex.getByText('Codex is installed but not signed in.')).toBeTruthy();
    const claude = await card('Claude agent');
    expect(await claude.findByText('Signed in')).toBeTruthy();
    expect(claude.getByText('signed in by subscription')).toBeTruthy();
    const grok = await card('Grok agent');
    expect(await grok.findByText('Not installed')).toBeTruthy();
    expect(grok.getByRole('button', { name: 'Sign in' })).toHaveProperty('disabled', true);
    expect(grok.getByRole('button', { name: 'Test' })).toHaveProperty('disabled', true);
    expect(codex.getByRole('button', { name: 'Sign in' })).toHaveProperty('disabled', false);
  });

  it('starts the sign-in, then reads the status again on request', async () => {
    let signedIn = false;
    native.answer({
      codex_local_connect: () => {
        signedIn = true;
        return { provider: 'codex_local', started: true, message: 'Codex sign-in started in your browser.' };
      },
      codex_local_status: () => status({ authenticated: signedIn, message: signedIn ? 'Codex is signed in.' : 'Codex is not signed in.' }),
    });
    render(<AiLocalAgentsSection />);
    const codex = await card('Codex agent');
    await userEvent.click(await codex.findByRole('button', { name: 'Sign in' }));
    expect(await codex.findByText('Codex sign-in started in your browser.')).toBeTruthy();
    await userEvent.click(codex.getByRole('button', { name: 'Check again' }));
    expect(await codex.findByText('Codex is signed in.')).toBeTruthy();
    expect(native.callsOf('codex_local_status')).toHaveLength(2);
  });

  it('shows a test result with its model and time, and a failed test in the agent\'s words', async () => {
    native.answer({ claude_local_test: { message: 'Claude subscription connection passed', model: 'claude-sonnet-5', latency_ms: 2400 } });
    native.on('grok_local_test', () => {
      throw 'Grok is installed but not signed in.';
    });
    native.answer({ grok_local_status: status({ authenticated: false }) });
    render(<AiLocalAgentsSection />);
    const claude = await card('Claude agent');
    await userEvent.click(await claude.findByRole('button', { name: 'Test' }));
    expect(await claude.findByText('Claude subscription connection passed (model claude-sonnet-5, 2.4 s)')).toBeTruthy();
    const grok = await card('Grok agent');
    await waitFor(() => expect(grok.getByRole('button', { name: 'Test' })).toHaveProperty('disabled', false));
    await userEvent.click(grok.getByRole('button', { name: 'Test' }));
    expect((await grok.findByRole('alert')).textContent).toBe('Grok is installed but not signed in.');
  });

  it('saves the Codex settings whole, only after a change', async () => {
    native.on('codex_local_settings_set', (a) => a.settings);
    render(<AiLocalAgentsSection />);
    const form = within(await screen.findByRole('form', { name: 'Codex settings' }));
    const save = form.getByRole('button', { name: 'Save settings' });
    expect(save).toHaveProperty('disabled', true);
    await userEvent.selectOptions(form.getByLabelText('Reasoning effort'), 'xhigh');
    await userEvent.selectOptions(form.getByLabelText('Model'), 'gpt-5.6-sol');
    await userEvent.click(save);
    await waitFor(() =>
      expect(native.callsOf('codex_local_settings_set')).toEqual([
        { settings: { model: 'gpt-5.6-sol', reasoning_effort: 'xhigh', speed: 'standard' } },
      ]),
    );
    expect(await form.findByText('Saved.')).toBeTruthy();
    expect(save).toHaveProperty('disabled', true);
  });

  it('lets an unreadable settings file be replaced from the defaults, and shows a refused save', async () => {
    native.on('claude_local_settings_get', () => {
      throw 'toml parse error: missing field `model`';
    });
    native.on('claude_local_settings_set', () => {
      throw 'io error: Permission denied';
    });
    render(<AiLocalAgentsSection />);
    const form = within(await screen.findByRole('form', { name: 'Claude settings' }));
    expect(form.getAllByRole('alert')[0].textContent).toBe(
      'toml parse error: missing field `model` Choose the settings below and save them to replace the file.',
    );
    expect((form.getByLabelText('Model') as HTMLSelectElement).value).toBe('account-default');
    await userEvent.selectOptions(form.getByLabelText('Model'), 'claude-haiku-4-5');
    await userEvent.click(form.getByRole('button', { name: 'Save settings' }));
    await waitFor(() => expect(native.callsOf('claude_local_settings_set')).toEqual([{ settings: { model: 'claude-haiku-4-5' } }]));
    expect(await form.findByText('io error: Permission denied')).toBeTruthy();
  });
});
