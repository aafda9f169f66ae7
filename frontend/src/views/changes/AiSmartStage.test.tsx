// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SmartStagePlan } from '../../api/types';
import { fails, fakeBackend, type FakeBackend, type Handler } from '../refs/fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));
const navigate = vi.fn();
vi.mock('../../state/app', () => ({ useApp: () => ({ navigate }), useOptionalApp: () => ({ navigate }) }));

const { AiSmartStage } = await import('./AiSmartStage');

afterEach(() => {
  cleanup();
  navigate.mockReset();
});

const plan: SmartStagePlan = {
  groups: [
    { topic: 'docs', label: 'Documentation', files: ['README.md'], rationale: 'Only words.' },
    { topic: 'parser', label: 'Parser fix', files: ['src/parse.ts', 'test/parse.test.ts'], rationale: 'One bug and its test.' },
  ],
  provider: 'openai',
  model: 'gpt-test',
  audit_id: 'a1',
};

function setup(handlers: Record<string, Handler> = {}, unstagedCount = 3) {
  backend = fakeBackend({
    ai_default_provider_get: () => 'openai',
    ai_provider_model_get: () => 'gpt-test',
    ai_commit_smart_stage: () => plan,
    repo_stage: () => null,
    ...handlers,
  });
  return render(<AiSmartStage repoPath="/r" unstagedCount={unstagedCount} />);
}

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));

describe('smart staging', () => {
  it('shows each proposed topic with its files and reason, asked for this repository', async () => {
    setup();
    click('Group changes with AI');
    const topics = within(await screen.findByRole('list', { name: 'Proposed topics' }));
    expect(backend.callsOf('ai_commit_smart_stage')).toEqual([{ req: { repo: '/r', provider: 'openai', model: 'gpt-test' } }]);
    expect(screen.getByText('2 topics proposed. Stage one, commit it, then stage the next.')).toBeTruthy();
    expect(topics.getByText('One bug and its test.')).toBeTruthy();
    const files = within(screen.getByRole('list', { name: 'Files of Parser fix' }));
    expect(files.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['src/parse.ts', 'test/parse.test.ts']);
    expect(screen.getByText('By openai · gpt-test')).toBeTruthy();
  });

  it('stages exactly one topic’s files through the stage command and marks it staged', async () => {
    setup();
    click('Group changes with AI');
    await screen.findByRole('list', { name: 'Proposed topics' });
    expect(screen.getByRole('button', { name: 'Stage Parser fix' }).textContent).toBe('Stage 2 files');
    click('Stage Parser fix');
    expect(await screen.findByText('Staged: write its message and commit it.')).toBeTruthy();
    expect(backend.callsOf('repo_stage')).toEqual([{ path: '/r', files: ['src/parse.ts', 'test/parse.test.ts'] }]);
    expect(screen.queryByRole('button', { name: 'Stage Parser fix' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Stage Documentation' })).toHaveProperty('disabled', false);
  });

  it('keeps the topic stageable and shows why when staging fails', async () => {
    setup({ repo_stage: fails('index.lock exists: another git process is running') });
    click('Group changes with AI');
    await screen.findByRole('list', { name: 'Proposed topics' });
    click('Stage Documentation');
    expect((await screen.findByRole('alert')).textContent).toBe('index.lock exists: another git process is running');
    expect(screen.getByRole('button', { name: 'Stage Documentation' })).toHaveProperty('disabled', false);
    expect(screen.queryByText('Staged: write its message and commit it.')).toBeNull();
  });

  it.each([
    ['no provider is chosen', { ai_default_provider_get: () => null, ai_active_provider_resolve: () => null }, 'No AI provider is ready yet: add a provider’s key, sign in to a local agent, or start a local server in Settings → AI.', true],
    ['the key is missing', { ai_commit_smart_stage: fails('missing api key for provider OpenAI') }, 'missing api key for provider OpenAI', true],
    ['the model fails', { ai_commit_smart_stage: fails('openai: HTTP 500') }, 'openai: HTTP 500', false],
  ])('shows the failure when %s, with the way to Settings where that helps', async (_, handlers, text, settings) => {
    setup(handlers as Record<string, Handler>);
    click('Group changes with AI');
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    const link = screen.queryByRole('button', { name: 'Open Settings → AI' });
    expect(link !== null).toBe(settings);
    if (link) {
      fireEvent.click(link);
      expect(navigate).toHaveBeenCalledWith({ view: 'settings', section: 'ai' });
    }
    expect(screen.queryByRole('list', { name: 'Proposed topics' })).toBeNull();
  });

  it('cannot be asked while the view is busy, and waits while the model sorts', async () => {
    let answer!: (v: unknown) => void;
    backend = fakeBackend({
      ai_default_provider_get: () => 'openai',
      ai_provider_model_get: () => '',
      ai_commit_smart_stage: () => new Promise((res) => (answer = res)),
    });
    const { rerender } = render(<AiSmartStage repoPath="/r" unstagedCount={2} disabled />);
    expect(screen.getByRole('button', { name: 'Group changes with AI' })).toHaveProperty('disabled', true);
    rerender(<AiSmartStage repoPath="/r" unstagedCount={2} />);
    click('Group changes with AI');
    expect(await screen.findByText('Sorting the changes into topics…')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Group changes with AI' })).toHaveProperty('disabled', true);
    answer(plan);
    await screen.findByRole('list', { name: 'Proposed topics' });
    // The provider's own default model is not sent.
    expect(backend.callsOf('ai_commit_smart_stage')).toEqual([{ req: { repo: '/r', provider: 'openai' } }]);
  });

  it('drops a proposal that arrives after the repository changed', async () => {
    let answer!: (v: unknown) => void;
    const { rerender } = setup({ ai_commit_smart_stage: () => new Promise((res) => (answer = res)) });
    click('Group changes with AI');
    await screen.findByText('Sorting the changes into topics…');
    rerender(<AiSmartStage repoPath="/other" unstagedCount={1} />);
    answer(plan);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Group changes with AI' })).toHaveProperty('disabled', false));
    expect(screen.queryByRole('list', { name: 'Proposed topics' })).toBeNull();
  });
});
