// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WeeklySummary } from '../../api/types';
import { native } from '../../test/fakeNative';
import { WeeklySummaryDialog } from './WeeklySummaryDialog';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => native.reset());
afterEach(cleanup);

const local: WeeklySummary = {
  markdown: '## Last 7 days\n- alpha: Fix the parser\n- beta: Add a README',
  commit_count: 2,
  repos_touched: ['alpha', 'beta'],
  used_provider: null,
  note: null,
};

function write() {
  render(<WeeklySummaryDialog onClose={() => {}} />);
  fireEvent.click(screen.getByRole('button', { name: 'Write the summary' }));
}

describe('the weekly summary', () => {
  it("has the chosen provider write it and shows who wrote it, the counts and the text", async () => {
    native.answer({
      ai_default_provider_get: 'openai',
      ai_provider_model_get: 'gpt-test',
      ai_weekly_summary: { ...local, markdown: 'A calm week: the parser got fixed.', used_provider: 'openai' },
    });
    write();
    expect((await screen.findByLabelText('Summary text')).textContent).toBe('A calm week: the parser got fixed.');
    expect(native.callsOf('ai_weekly_summary')).toEqual([{ req: { provider: 'openai', model: 'gpt-test' } }]);
    expect(screen.getByText('2 commits in 2 repositories: alpha, beta')).toBeTruthy();
    expect(screen.getByText(/Written by openai/)).toBeTruthy();
    expect(screen.queryByRole('note')).toBeNull();
  });

  it('says the AI part failed and why, over the local summary it fell back to', async () => {
    native.answer({
      ai_default_provider_get: 'openai',
      ai_provider_model_get: '',
      ai_weekly_summary: { ...local, note: 'AI summary failed: openai: the key was refused (401)' },
    });
    write();
    const note = await screen.findByRole('note');
    expect(note.textContent).toBe(
      'AI summary failed: openai: the key was refused (401) The summary below was made on this computer. Check the provider in Settings → AI, then write it again.',
    );
    expect(screen.getByLabelText('Summary text').textContent).toBe(local.markdown);
    expect(screen.queryByText(/Written by/)).toBeNull();
    expect(native.callsOf('ai_weekly_summary')).toEqual([{ req: { provider: 'openai' } }]);
  });

  it('makes the local summary with no provider chosen, and says so', async () => {
    native.answer({ ai_default_provider_get: null, ai_active_provider_resolve: null, ai_weekly_summary: local });
    write();
    expect(await screen.findByText(/No AI provider is chosen, so this is the plain list/)).toBeTruthy();
    expect(native.callsOf('ai_weekly_summary')).toEqual([{ req: {} }]);
    expect(native.callsOf('ai_provider_model_get')).toEqual([]);
  });

  it('says when nothing was committed in the week', async () => {
    native.answer({ ai_default_provider_get: null, ai_active_provider_resolve: null, ai_weekly_summary: { ...local, commit_count: 0, repos_touched: [], markdown: 'No commits.' } });
    write();
    expect(await screen.findByText('No commits in the last seven days.')).toBeTruthy();
  });

  it('copies the summary', async () => {
    native.answer({ ai_default_provider_get: null, ai_active_provider_resolve: null, ai_weekly_summary: local, 'plugin:clipboard-manager|write_text': null });
    write();
    fireEvent.click(await screen.findByRole('button', { name: 'Copy the summary' }));
    await screen.findByText('Copied.');
    expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: local.markdown }]);
  });

  it('shows the refusal, with progress before it, and can be asked again', async () => {
    let fail!: (e: unknown) => void;
    native.answer({ ai_default_provider_get: null, ai_active_provider_resolve: null });
    native.on('ai_weekly_summary', () => new Promise((_, rej) => (fail = rej)));
    write();
    expect(await screen.findByText("Reading the week's commits…")).toBeTruthy();
    fail('could not read the settings: roots is not a list');
    expect((await screen.findByRole('alert')).textContent).toBe('could not read the settings: roots is not a list');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Write the summary' })).toHaveProperty('disabled', false));
  });
});
