import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ForgeAccount, GraphQlSavedQuery } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { native } from '../../test/fakeNative';
import { GraphqlConsole, parseVariables } from './GraphqlConsole';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const github: ForgeAccount = { id: 'work', provider: 'github', host: 'github.com', username: 'ann', label: 'Ann', note: null, expires_at: null, oauth: false };
let saved: GraphQlSavedQuery[];

beforeEach(() => {
  native.reset();
  saved = [{ id: 'q1', name: 'My login', query: 'query { viewer { login } }', variables: '', provider: 'github' }];
  native.answer({
    forge_graphql_saved_list: () => saved,
    forge_graphql_save: (a: Record<string, unknown>) => {
      const r = a.req as { name: string; query: string; variables: string | null; provider: 'github' };
      const q = { id: `q${saved.length + 1}`, name: r.name, query: r.query, variables: r.variables ?? '', provider: r.provider };
      saved = [...saved, q];
      return q;
    },
    forge_graphql_delete: (a: Record<string, unknown>) => {
      saved = saved.filter((q) => q.id !== a.id);
      return null;
    },
    forge_graphql_run: { status: 200, data: { viewer: { login: 'ann' } }, errors: null },
  });
});

function mount(account = github) {
  render(
    <ConfirmProvider>
      <GraphqlConsole account={account} />
    </ConfirmProvider>,
  );
}

// Typing braces through userEvent needs escapes; the boxes are set directly instead.
const setBox = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('parseVariables', () => {
  it.each([
    ['', { value: null }],
    ['  ', { value: null }],
    ['{"login":"ann","n":2}', { value: { login: 'ann', n: 2 } }],
  ])('%j reads as a value', (text, out) => expect(parseVariables(text)).toEqual(out));

  it.each(['[1]', '"x"', 'null', '{"a":'])('%j is refused with what to do', (text) => {
    const r = parseVariables(text);
    expect('error' in r && /JSON object|not valid JSON.*Correct them or empty the box/.test(r.error)).toBe(true);
  });
});

describe('GraphqlConsole', () => {
  it('runs the query with its variables as the account and shows the data', async () => {
    mount();
    setBox('Query', 'query($login: String!) { user(login: $login) { name } }');
    setBox('Variables (JSON)', '{"login": "ann"}');
    await userEvent.click(screen.getByRole('button', { name: 'Run' }));
    expect((await screen.findByLabelText('Data')).textContent).toContain('"login": "ann"');
    expect(screen.getByText('HTTP 200')).toBeTruthy();
    expect(native.callsOf('forge_graphql_run')).toEqual([
      { req: { account_id: 'work', query: 'query($login: String!) { user(login: $login) { name } }', variables: { login: 'ann' } } },
    ]);
  });

  it('shows what the forge answered with errors, and refuses bad variables without asking', async () => {
    native.answer({ forge_graphql_run: { status: 401, data: null, errors: [{ message: 'Bad credentials' }] } });
    mount();
    await userEvent.click(screen.getByRole('button', { name: 'Run' }));
    expect((await screen.findByLabelText('Errors')).textContent).toContain('Bad credentials');
    expect(screen.getByText('HTTP 401')).toBeTruthy();
    expect(native.callsOf('forge_graphql_run')[0]).toEqual({ req: { account_id: 'work', query: 'query {\n  viewer {\n    login\n  }\n}\n', variables: null } });

    setBox('Variables (JSON)', '{"login": ');
    await userEvent.click(screen.getByRole('button', { name: 'Run' }));
    expect(await screen.findByText(/The variables are not valid JSON .*Correct them or empty the box\./)).toBeTruthy();
    expect(native.callsOf('forge_graphql_run')).toHaveLength(1);
  });

  it('shows a failed send with a next step', async () => {
    native.on('forge_graphql_run', () => {
      throw 'GraphQL only on GitHub and GitLab';
    });
    mount();
    await userEvent.click(screen.getByRole('button', { name: 'Run' }));
    expect(await screen.findByText('GraphQL only on GitHub and GitLab. Choose an account on a forge that offers this tool.')).toBeTruthy();
  });

  it('saves, opens and deletes saved queries', async () => {
    mount();
    const list = await screen.findByRole('list', { name: 'Saved queries' });
    expect((screen.getByRole('button', { name: 'Save query' }) as HTMLButtonElement).disabled).toBe(true);
    setBox('Query', 'query { rateLimit { remaining } }');
    setBox('Variables (JSON)', '{"a": 1}');
    await userEvent.type(screen.getByLabelText('Name'), ' Allowance ');
    await userEvent.click(screen.getByRole('button', { name: 'Save query' }));
    expect(await screen.findByText('Saved "Allowance".')).toBeTruthy();
    expect(native.callsOf('forge_graphql_save')).toEqual([{ req: { name: 'Allowance', query: 'query { rateLimit { remaining } }', variables: '{"a": 1}', provider: 'github' } }]);
    await within(list).findByRole('button', { name: 'Open Allowance' });

    await userEvent.click(within(list).getByRole('button', { name: 'Open My login' }));
    expect((screen.getByLabelText('Query') as HTMLTextAreaElement).value).toBe('query { viewer { login } }');
    expect((screen.getByLabelText('Variables (JSON)') as HTMLTextAreaElement).value).toBe('');

    await userEvent.click(within(list).getByRole('button', { name: 'Delete My login' }));
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(within(list).queryByRole('button', { name: 'Open My login' })).toBeNull());
    expect(native.callsOf('forge_graphql_delete')).toEqual([{ id: 'q1' }]);
  });

  it('is not run for an account on a forge without GraphQL', async () => {
    mount({ ...github, provider: 'gitea', label: 'Home' });
    expect(await screen.findByText(/GraphQL is offered for GitHub and GitLab accounts; Home is on Gitea \/ Forgejo/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Run' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('deleting a saved query from the keyboard', () => {
  dropFocusOffDisabled();
  const q = (id: string, name: string): GraphQlSavedQuery => ({ id, name, query: 'query { viewer { login } }', variables: '', provider: 'github' });
  it.each([
    { what: 'the first of two', list: [q('q1', 'Mine'), q('q2', 'Theirs')], gone: 'Mine', lands: () => screen.getByRole('button', { name: 'Delete Theirs' }) },
    { what: 'the last of two', list: [q('q1', 'Mine'), q('q2', 'Theirs')], gone: 'Theirs', lands: () => screen.getByRole('button', { name: 'Delete Mine' }) },
    { what: 'the only one', list: [q('q1', 'Mine')], gone: 'Mine', lands: () => screen.getByLabelText('Name') },
  ])('deleting $what lands on the Delete now in its place, else the name field, not on the page', async ({ list, gone, lands }) => {
    saved = list;
    mount();
    const button = await screen.findByRole('button', { name: `Delete ${gone}` });
    button.focus();
    await userEvent.keyboard('{Enter}');
    within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete' }).focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(button.isConnected).toBe(false));
    await waitFor(() => expect(document.activeElement).toBe(lands()));
  });
});
