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
    native.answer({ ai_default_provider_get: null, ai_active_provider_resolve: null, ai_search_nl: answer({ ai_explanation: null, ranked: [otherHit, proxyHit] }) });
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
    native.answer({ ai_default_provider_get: null, ai_active_provider_resolve: null });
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

describe('asking about one repository', () => {
  const repos = [
    { path: '/code/alpha', name: 'alpha' },
    { path: '/code/beta', name: 'beta' },
  ];
  function askAbout(repo: string, question: string) {
    const onOpen = vi.fn();
    render(<AskReposDialog onClose={() => {}} onOpen={onOpen} repos={repos} />);
    fireEvent.change(screen.getByRole('combobox', { name: /Ask about/ }), { target: { value: repo } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Question' }), { target: { value: question } });
    fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
    return onOpen;
  }

  it('answers with the lines it cites, and a cited line opens the repository', async () => {
    native.answer({
      ai_default_provider_get: 'openai',
      ai_provider_model_get: 'gpt-test',
      ai_qna: {
        question: 'where is the proxy read',
        answer: 'In net/proxy.ts:14, from the environment.',
        citations: [{ repo: '/code/beta', file: 'net/proxy.ts', line: 14 }],
        used_provider: 'openai',
        note: null,
      },
    });
    const onOpen = askAbout('/code/beta', ' where is the proxy read ');
    expect(await screen.findByText('In net/proxy.ts:14, from the environment.')).toBeTruthy();
    expect(native.callsOf('ai_qna')).toEqual([{ req: { repo: '/code/beta', question: 'where is the proxy read', provider: 'openai', model: 'gpt-test' } }]);
    expect(native.callsOf('ai_search_nl')).toEqual([]);
    const lines = within(screen.getByRole('list', { name: 'Cited lines' }));
    fireEvent.click(lines.getByRole('button', { name: 'beta › net/proxy.ts:14' }));
    expect(onOpen).toHaveBeenCalledWith('/code/beta');
  });

  it("passes on the note and says when the answer cites nothing", async () => {
    native.answer({
      ai_default_provider_get: 'openai',
      ai_provider_model_get: '',
      ai_qna: { question: 'q', answer: 'Usually in a config file.', citations: [], used_provider: 'openai', note: 'Nothing in the repository matched; this answer comes from general knowledge.' },
    });
    askAbout('/code/alpha', 'q');
    expect(await screen.findByText('Nothing in the repository matched; this answer comes from general knowledge.')).toBeTruthy();
    expect(screen.getByText('The answer cites no file of alpha: check it before relying on it.')).toBeTruthy();
    expect(native.callsOf('ai_qna')).toEqual([{ req: { repo: '/code/alpha', question: 'q', provider: 'openai' } }]);
  });

  it('needs a provider, and says where to choose one', async () => {
    native.answer({ ai_default_provider_get: null, ai_active_provider_resolve: null });
    askAbout('/code/alpha', 'q');
    expect((await screen.findByRole('alert')).textContent).toBe('No AI provider is ready yet: add a provider’s key, sign in to a local agent, or start a local server in Settings → AI.');
    expect(native.callsOf('ai_qna')).toEqual([]);
  });

  it('goes back to matching lines across every repository', async () => {
    native.answer({
      ai_default_provider_get: null, ai_active_provider_resolve: null,
      ai_qna: { question: 'q', answer: 'one repo', citations: [], used_provider: 'x', note: null },
      ai_search_nl: answer({ ai_explanation: null }),
    });
    render(<AskReposDialog onClose={() => {}} onOpen={() => {}} repos={repos} />);
    const scope = screen.getByRole('combobox', { name: /Ask about/ }) as HTMLSelectElement;
    expect(scope.value).toBe('');
    expect([...scope.options].map((o) => o.textContent)).toEqual([
      'Every repository (matching lines)',
      'alpha (answer with citations)',
      'beta (answer with citations)',
    ]);
    fireEvent.change(screen.getByRole('textbox', { name: 'Question' }), { target: { value: 'proxy' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
    expect(await screen.findByText('2 matching lines')).toBeTruthy();
    expect(native.callsOf('ai_search_nl')).toEqual([{ req: { query: 'proxy' } }]);
  });
});
