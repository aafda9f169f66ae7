// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AiSearchNlHit, AiSearchNlResult } from '../../api/types';
import { native } from '../../test/fakeNative';
import { AskReposDialog } from './AskReposDialog';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

beforeEach(() => native.reset());
afterEach(cleanup);

const hit = (repo_name: string, file: string, line: number, preview: string): AiSearchNlHit => ({
  repo: `/code/${repo_name}`,
  repo_name,
  file,
  line,
  preview,
  score: 1,
});
const proxyHit = hit('beta', 'net/proxy.ts', 14, 'const proxy = readProxy(env);');
const otherHit = hit('alpha', 'README.md', 3, 'Set the proxy in the settings.');

const answer = (over: Partial<AiSearchNlResult> = {}): AiSearchNlResult => ({
  query: 'where is the proxy read',
  mode: 'nl-literal',
  literal_hits: [otherHit, proxyHit],
  ai_explanation: 'The proxy is read in beta/net/proxy.ts:14.',
  ranked: [proxyHit, otherHit],
  note: null,
  ...over,
});

function ask(question: string) {
  const onOpen = vi.fn();
  render(<AskReposDialog onClose={() => {}} onOpen={onOpen} />);
  fireEvent.change(screen.getByRole('textbox', { name: 'Question' }), { target: { value: question } });
  fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
  return onOpen;
}

describe('asking across repositories', () => {
  it('shows the answer with the cited lines first, and a line opens its repository', async () => {
    native.answer({ ai_default_provider_get: 'openai', ai_provider_model_get: 'gpt-test', ai_search_nl: answer() });
    const onOpen = ask('  where is the proxy read ');
    expect(await screen.findByText('The proxy is read in beta/net/proxy.ts:14.')).toBeTruthy();
    expect(native.callsOf('ai_search_nl')).toEqual([{ req: { query: 'where is the proxy read', provider: 'openai', model: 'gpt-test' } }]);
    const lines = within(screen.getByRole('list', { name: 'Cited lines' }));
    expect(lines.getAllByRole('button').map((b) => b.textContent)).toEqual(['beta › net/proxy.ts:14', 'alpha › README.md:3']);
    fireEvent.click(lines.getByRole('button', { name: 'beta › net/proxy.ts:14' }));
    expect(onOpen).toHaveBeenCalledWith('/code/beta');
  });

  it('still finds plain matches with no provider chosen, and says so', async () => {
    native.answer({ ai_default_provider_get: null, ai_search_nl: answer({ ai_explanation: null, ranked: [otherHit, proxyHit] }) });
    ask('proxy');
    expect(await screen.findByText(/No AI provider is chosen/)).toBeTruthy();
    expect(native.callsOf('ai_search_nl')).toEqual([{ req: { query: 'proxy' } }]);
    expect(native.callsOf('ai_provider_model_get')).toHaveLength(0);
  });

  it('passes on the note of a failed model call and an empty result', async () => {
    native.answer({
      ai_default_provider_get: 'openai',
      ai_provider_model_get: '',
      ai_search_nl: answer({ ai_explanation: null, ranked: [], literal_hits: [], note: 'The model could not be reached; showing text matches.' }),
    });
    ask('nothing like this');
    expect(await screen.findByText('The model could not be reached; showing text matches.')).toBeTruthy();
    expect(screen.getByText('Nothing in the repositories matches. Try other words.')).toBeTruthy();
    expect(native.callsOf('ai_search_nl')).toEqual([{ req: { query: 'nothing like this', provider: 'openai' } }]);
  });

  it('shows the refusal and cannot ask a blank question', async () => {
    native.answer({ ai_default_provider_get: null });
    native.on('ai_search_nl', () => {
      throw 'could not read the settings: roots is not a list';
    });
    render(<AskReposDialog onClose={() => {}} onOpen={() => {}} />);
    expect(screen.getByRole('button', { name: 'Ask' })).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByRole('textbox', { name: 'Question' }), { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
    expect((await screen.findByRole('alert')).textContent).toBe('could not read the settings: roots is not a list');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Ask' })).toHaveProperty('disabled', false));
  });
});
