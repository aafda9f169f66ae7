// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WhatBrokeReport } from '../../api/types';
import { native } from '../../test/fakeNative';
import { WhatBrokeDialog } from './WhatBrokeDialog';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => native.reset());
afterEach(cleanup);

const failure = 'FAIL src/parse.test.ts\n  at parse (src/parse.ts:42:7)';
const local: WhatBrokeReport = {
  repo: '/code/alpha',
  headline: 'The failure names src/parse.ts; 1 recent commit touched it.',
  explanation: 'Look at 1a2b3c4 first.',
  likely_files: [{ repo: '/code/alpha', file: 'src/parse.ts', line: 42, preview: 'return tokens[0].value;', score: 1 }],
  suspect_commits: [
    { short_oid: '1a2b3c4', summary: 'Parse empty input', author: 'Ada', timestamp: 1700000000, reason: 'touches src/parse.ts' },
  ],
  suggested_commands: ['git log -p -- src/parse.ts', 'git show 1a2b3c4'],
  used_provider: null,
  generated_at: 1700000100,
};
const withAi: WhatBrokeReport = { ...local, explanation: 'tokens is empty when the input is blank.', used_provider: 'openai' };

function open() {
  render(<WhatBrokeDialog repoPath="/code/alpha" onClose={() => {}} />);
  return screen.getByRole('textbox', { name: /Failure output/ });
}
const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));

describe('what broke', () => {
  it('cannot analyse until something is pasted', () => {
    const box = open();
    for (const name of ['Analyse', 'Ask the AI']) {
      expect(screen.getByRole('button', { name })).toHaveProperty('disabled', true);
      expect(screen.getByRole('button', { name }).getAttribute('title')).toBe('Paste the failure output first.');
    }
    fireEvent.change(box, { target: { value: '   \n' } });
    expect(screen.getByRole('button', { name: 'Analyse' })).toHaveProperty('disabled', true);
  });

  it('reads the pasted failure locally: files, suspect commits and commands to copy, nothing run', async () => {
    native.answer({ ai_what_broke_paste: local, 'plugin:clipboard-manager|write_text': null });
    fireEvent.change(open(), { target: { value: failure } });
    click('Analyse');
    expect(await screen.findByText(local.headline)).toBeTruthy();
    expect(native.callsOf('ai_what_broke_paste')).toEqual([{ repo: '/code/alpha', failureText: failure }]);
    // The local pass asks no provider.
    expect(native.callsOf('ai_default_provider_get')).toEqual([]);
    expect(screen.getByText('Found on this computer, no AI used')).toBeTruthy();
    const files = within(screen.getByRole('list', { name: 'Files the output names' }));
    expect(files.getByText('src/parse.ts:42')).toBeTruthy();
    expect(files.getByText('return tokens[0].value;')).toBeTruthy();
    const commits = within(screen.getByRole('list', { name: 'Commits to look at' }));
    expect(commits.getByText('1a2b3c4')).toBeTruthy();
    expect(commits.getByText('touches src/parse.ts')).toBeTruthy();
    const commands = within(screen.getByRole('list', { name: 'Commands to look further' }));
    expect(commands.getAllByRole('listitem').map((li) => li.querySelector('code')?.textContent)).toEqual(local.suggested_commands);
    fireEvent.click(commands.getByRole('button', { name: 'Copy git show 1a2b3c4' }));
    await screen.findByText('Copied.');
    expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: 'git show 1a2b3c4' }]);
    expect(native.calls.map((c) => c.cmd)).toEqual(['ai_what_broke_paste', 'plugin:clipboard-manager|write_text']);
    expect(screen.getByRole('button', { name: 'Ask the AI too' })).toHaveProperty('disabled', false);
  });

  it('then asks the AI with the chosen provider and shows its explanation in place of the local one', async () => {
    native.answer({ ai_what_broke_paste: local, ai_default_provider_get: 'openai', ai_provider_model_get: 'gpt-test', ai_what_broke_paste_ai: withAi });
    fireEvent.change(open(), { target: { value: failure } });
    click('Analyse');
    await screen.findByText('Look at 1a2b3c4 first.');
    click('Ask the AI too');
    expect(await screen.findByText('tokens is empty when the input is blank.')).toBeTruthy();
    expect(screen.queryByText('Look at 1a2b3c4 first.')).toBeNull();
    expect(screen.getByText(/Explained by openai/)).toBeTruthy();
    expect(native.callsOf('ai_what_broke_paste_ai')).toEqual([{ repo: '/code/alpha', failureText: failure, provider: 'openai', model: 'gpt-test' }]);
  });

  it('says when the output names no file and no commit could be read', async () => {
    native.answer({ ai_what_broke_paste: { ...local, likely_files: [], suspect_commits: [], suggested_commands: [] } });
    fireEvent.change(open(), { target: { value: 'Segmentation fault' } });
    click('Analyse');
    expect(await screen.findByText('The output names no source file of this repository.')).toBeTruthy();
    expect(screen.getByText("No commit could be read from this repository's history.")).toBeTruthy();
    expect(screen.queryByRole('list', { name: 'Commands to look further' })).toBeNull();
  });

  it.each([
    ['the local pass is refused', 'Analyse', { ai_what_broke_paste: () => Promise.reject('repository not found: /code/alpha') }, 'repository not found: /code/alpha'],
    ['no provider is chosen', 'Ask the AI', { ai_default_provider_get: null, ai_active_provider_resolve: null }, 'No AI provider is ready yet: add a provider’s key, sign in to a local agent, or start a local server in Settings → AI.'],
    ['the provider fails', 'Ask the AI', { ai_default_provider_get: 'openai', ai_provider_model_get: '', ai_what_broke_paste_ai: () => Promise.reject('openai: the key was refused (401)') }, 'openai: the key was refused (401)'],
  ])('shows why nothing came when %s, keeps the paste and can be asked again', async (_, button, handlers, text) => {
    native.answer(handlers);
    const box = open();
    fireEvent.change(box, { target: { value: failure } });
    click(button);
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect((box as HTMLTextAreaElement).value).toBe(failure);
    await waitFor(() => expect(screen.getByRole('button', { name: button })).toHaveProperty('disabled', false));
  });

  it('shows progress while the AI reads, with both buttons waiting', async () => {
    let answer!: (v: unknown) => void;
    native.answer({ ai_default_provider_get: 'openai', ai_provider_model_get: '' });
    native.on('ai_what_broke_paste_ai', () => new Promise((res) => (answer = res)));
    fireEvent.change(open(), { target: { value: failure } });
    click('Ask the AI');
    expect(await screen.findByText('The AI is reading the failure…')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Analyse' })).toHaveProperty('disabled', true);
    answer(withAi);
    expect(await screen.findByText('tokens is empty when the input is blank.')).toBeTruthy();
    expect(native.callsOf('ai_what_broke_paste_ai')).toEqual([{ repo: '/code/alpha', failureText: failure, provider: 'openai' }]);
  });
});
