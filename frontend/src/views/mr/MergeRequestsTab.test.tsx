// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultTarget, formatDuration, openableUrl, pipelineTone, type MergeRequest } from '../../api/mr';
import type { RemoteForgeInfo } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { fakeBackend, fails, type FakeBackend } from '../refs/fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { MergeRequestsTab } = await import('./MergeRequestsTab');

const gitlab: RemoteForgeInfo = {
  kind: 'git_lab',
  host: 'git.example.test',
  base_url: 'https://git.example.test',
  project_path: 'group/app',
  web_url: 'https://git.example.test/group/app',
};

function mr(number: number, extra: Partial<MergeRequest> = {}): MergeRequest {
  return {
    forge: 'git_lab',
    number,
    title: `Change ${number}`,
    description: 'Why this matters',
    state: 'opened',
    draft: false,
    source_branch: `topic-${number}`,
    target_branch: 'main',
    author: 'ann',
    created_at: '2026-01-01T10:00:00Z',
    updated_at: '2026-01-02T10:00:00Z',
    web_url: `https://git.example.test/group/app/-/merge_requests/${number}`,
    mergeable: true,
    merge_status: 'can_be_merged',
    has_conflicts: false,
    ...extra,
  };
}

let approved: string[];

beforeEach(() => {
  approved = [];
  backend = fakeBackend({
    forge_for_repo: () => gitlab,
    forge_has_token: () => true,
    list_mrs: () => [mr(7), mr(8, { draft: true, title: 'Draft work' })],
    mr_approvals: () => ({ required: 1, approved_by: approved, can_approve: approved.length === 0, approved: approved.length > 0 }),
    mr_approve: () => {
      approved = ['me'];
      return null;
    },
    mr_pipeline: () => ({
      state: 'failed',
      web_url: 'https://git.example.test/group/app/-/pipelines/1',
      jobs: [
        { name: 'build', state: 'success', web_url: '', duration: 65.5 },
        { name: 'test', state: 'failed', web_url: 'javascript:alert(1)', duration: null },
      ],
    }),
    list_mr_comments: () => [
      { id: 1, author: 'bob', author_avatar_url: null, body: 'Looks good', created_at: '2026-01-01T11:00:00Z', updated_at: '', system: false },
      { id: 2, author: 'bob', author_avatar_url: null, body: 'added 1 commit', created_at: '2026-01-01T12:00:00Z', updated_at: '', system: true },
    ],
    post_mr_comment: (a) => ({ id: 3, author: 'me', author_avatar_url: null, body: a.body, created_at: '', updated_at: '', system: false }),
    merge_mr: () => 'https://git.example.test/group/app/-/merge_requests/7',
    repo_branches: () => ({
      local: [
        { name: 'feature', is_head: true, is_remote: false, upstream: null, ahead: 0, behind: 0, last_commit_summary: null, last_commit_timestamp: null },
      ],
      remote: [
        { name: 'origin/HEAD', is_head: false, is_remote: true, upstream: null, ahead: 0, behind: 0, last_commit_summary: null, last_commit_timestamp: null },
        { name: 'origin/main', is_head: false, is_remote: true, upstream: null, ahead: 0, behind: 0, last_commit_summary: null, last_commit_timestamp: null },
      ],
    }),
    create_mr: (a) => mr(9, { title: a.title as string }),
    'plugin:shell|open': () => null,
  });
});
afterEach(cleanup);

function renderTab() {
  return render(
    <ConfirmProvider>
      <MergeRequestsTab repoPath="/r" />
    </ConfirmProvider>,
  );
}

async function open(number: number) {
  fireEvent.click(await screen.findByRole('button', { name: new RegExp(`#${number}`) }));
  return screen.findByRole('region', { name: `MR #${number}` });
}

describe('merge request helpers', () => {
  it.each([
    [null, ''],
    [-1, ''],
    [0, '0s'],
    [59.9, '59s'],
    [65.5, '1m 05s'],
    [3725, '1h 02m'],
  ])('formatDuration(%j) is %j', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it.each([
    ['success', 'ok'],
    ['failed', 'bad'],
    ['running', 'busy'],
    ['pending', 'busy'],
    ['canceled', 'idle'],
    ['manual', 'idle'],
  ])('pipelineTone(%j) is %j', (state, tone) => {
    expect(pipelineTone(state)).toBe(tone);
  });

  it.each([
    ['https://git.example.test/a', true],
    ['http://git.example.test/a', false],
    ['javascript:alert(1)', false],
    ['https://has space', false],
    ['', false],
  ])('openableUrl(%j) is %s', (url, ok) => {
    expect(openableUrl(url)).toBe(ok);
  });

  it.each([
    [['develop', 'main', 'topic'], 'topic', 'main'],
    [['master', 'topic'], 'topic', 'master'],
    [['main'], 'main', ''],
    [['x', 'y'], 'x', 'y'],
  ])('defaultTarget(%j, %j) is %j', (branches, source, target) => {
    expect(defaultTarget(branches, source)).toBe(target);
  });
});

describe('MergeRequestsTab', () => {
  it.each([
    { what: 'no forge', info: null, token: true, text: 'No forge found' },
    { what: 'an unknown host', info: { ...gitlab, kind: 'unknown' }, token: true, text: 'git.example.test is not a known forge' },
    { what: 'no token', info: gitlab, token: false, text: 'No token for git.example.test' },
  ])('explains $what and asks the forge nothing', async ({ info, token, text }) => {
    backend.handlers.forge_for_repo = () => info;
    backend.handlers.forge_has_token = () => token;
    renderTab();
    await screen.findByText(text);
    expect(backend.callsOf('list_mrs')).toEqual([]);
  });

  it('says so when this build has no merge-request commands', async () => {
    delete backend.handlers.list_mrs;
    renderTab();
    await screen.findByText('Merge requests are not available in this build');
  });

  it('shows the forge’s refusal as it came', async () => {
    backend.handlers.list_mrs = fails('gitlab list MRs returned 401 Unauthorized: {"message":"401 Unauthorized"}');
    renderTab();
    expect((await screen.findByRole('alert')).textContent).toBe('gitlab list MRs returned 401 Unauthorized: {"message":"401 Unauthorized"}');
  });

  it('opens one with its pipeline, comments and approvals, and approves it', async () => {
    renderTab();
    const details = await open(7);
    await within(details).findByText('Looks good');
    expect(within(details).getByText('1m 05s')).toBeTruthy();
    // A job link that is not plain https is not offered.
    const jobs = within(details).getByRole('list', { name: 'Jobs' });
    expect(within(jobs).queryAllByRole('button', { name: 'Open' }).length).toBe(0);
    expect(within(details).getByText('added 1 commit').closest('li')?.className).toContain('rf-comment-system');

    fireEvent.click(await within(details).findByRole('button', { name: 'Approve MR' }));
    await waitFor(() => expect(backend.callsOf('mr_approve')).toEqual([{ path: '/r', number: 7 }]));
    await within(details).findByText(/by me/);
    expect(within(details).queryByRole('button', { name: 'Approve MR' })).toBeNull();
  });

  it('posts a comment and reads the discussion again', async () => {
    renderTab();
    const details = await open(7);
    fireEvent.change(within(details).getByLabelText('Comment'), { target: { value: 'Please rebase' } });
    fireEvent.click(within(details).getByRole('button', { name: 'Comment' }));
    await waitFor(() => expect(backend.callsOf('post_mr_comment')).toEqual([{ path: '/r', number: 7, body: 'Please rebase' }]));
    await waitFor(() => expect(backend.callsOf('list_mr_comments').length).toBe(2));
    expect((within(details).getByLabelText('Comment') as HTMLTextAreaElement).value).toBe('');
  });

  it.each([
    { forge: 'git_lab', method: 'squash', keep: false, expected: { method: 'squash', deleteSource: true } },
    { forge: 'git_lab', method: 'merge', keep: true, expected: { method: 'merge', deleteSource: false } },
    { forge: 'git_hub', method: 'rebase', keep: false, expected: { method: 'rebase', deleteSource: false } },
  ])('merges on $forge with $method after a yes', async ({ forge, method, keep, expected }) => {
    backend.handlers.forge_for_repo = () => ({ ...gitlab, kind: forge });
    backend.handlers.list_mrs = () => [mr(7, { forge })];
    renderTab();
    const noun = forge === 'git_hub' ? 'PR' : 'MR';
    fireEvent.click(await screen.findByRole('button', { name: /#7/ }));
    const details = await screen.findByRole('region', { name: `${noun} #7` });
    const box = within(details).getByRole('region', { name: 'Merge' });
    fireEvent.change(within(box).getByLabelText('Merge method'), { target: { value: method } });
    const checkbox = within(box).queryByLabelText('Delete topic-7 after merging');
    expect(checkbox === null).toBe(forge === 'git_hub');
    if (keep && checkbox) fireEvent.click(checkbox);
    fireEvent.click(within(box).getByRole('button', { name: `Merge ${noun}` }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    expect(backend.callsOf('merge_mr')).toEqual([]);
    fireEvent.click(within(box).getByRole('button', { name: `Merge ${noun}` }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Merge' }));
    await waitFor(() => expect(backend.callsOf('merge_mr')).toEqual([{ path: '/r', number: 7, ...expected }]));
    await screen.findByText(/Merged #7/);
  });

  it('does not offer merging a draft', async () => {
    renderTab();
    const details = await open(8);
    expect((within(details).getByRole('button', { name: 'Merge MR' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('opens a new one from the current branch into main', async () => {
    renderTab();
    fireEvent.click(await screen.findByRole('button', { name: 'New MR' }));
    const form = await screen.findByRole('form', { name: 'New merge request' });
    await waitFor(() => expect((within(form).getByLabelText('Source branch') as HTMLSelectElement).value).toBe('feature'));
    expect((within(form).getByLabelText('Target branch') as HTMLSelectElement).value).toBe('main');
    expect(within(form).queryByRole('option', { name: 'HEAD' })).toBeNull();
    const submit = within(form).getByRole('button', { name: 'Open MR' }) as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    fireEvent.change(within(form).getByLabelText('Title'), { target: { value: ' Add feature ' } });
    fireEvent.click(within(form).getByLabelText('Draft'));
    fireEvent.click(submit);
    await waitFor(() =>
      expect(backend.callsOf('create_mr')).toEqual([
        { path: '/r', sourceBranch: 'feature', targetBranch: 'main', title: 'Add feature', description: '', draft: true },
      ]),
    );
    await screen.findByRole('region', { name: 'MR #9' });
  });
});

describe('Suggested reviewers in the new merge request form', () => {
  it('lists the authors of the changed files, leaving the user out, and says when there are none', async () => {
    let none = false;
    Object.assign(backend.handlers, {
      sec_identity_get: () => ({ name: 'Me', email: 'me@x', source: 'global' }),
      ai_pr_reviewer_suggestions: () =>
        none
          ? { candidates: [], source: 'no files in diff' }
          : { candidates: [{ author: 'c@x', recent_commits: 5, touched_files: 5 }, { author: 'b@x', recent_commits: 1, touched_files: 1 }], source: 'git log --pretty=%ae across changed files' },
    });
    renderTab();
    fireEvent.click(await screen.findByRole('button', { name: 'New MR' }));
    const form = within(await screen.findByRole('form', { name: 'New merge request' }));
    await waitFor(() => expect((form.getByLabelText('Source branch') as HTMLSelectElement).value).toBe('feature'));
    fireEvent.click(form.getByRole('button', { name: 'Suggest reviewers' }));
    const list = await form.findByRole('list', { name: 'Reviewers' });
    expect(list.textContent).toContain('c@x 5 changed files, 5 recent commits');
    expect(list.textContent).toContain('b@x 1 changed file, 1 recent commit');
    expect(backend.callsOf('ai_pr_reviewer_suggestions')).toEqual([{ repo: '/r', baseRef: 'origin/main', sourceRef: 'feature', me: 'me@x' }]);
    none = true;
    fireEvent.click(form.getByRole('button', { name: 'Suggest reviewers' }));
    expect(await form.findByText('The branches change no files.')).toBeTruthy();
  });
});

describe('AI help in the new merge request form', () => {
  const by = { provider: 'anthropic', model: 'claude-test' };

  async function openForm(ai: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
    Object.assign(backend.handlers, { ai_default_provider_get: () => 'anthropic', ai_provider_model_get: () => 'claude-test', ...ai });
    renderTab();
    fireEvent.click(await screen.findByRole('button', { name: 'New MR' }));
    const form = within(await screen.findByRole('form', { name: 'New merge request' }));
    await waitFor(() => expect((form.getByLabelText('Source branch') as HTMLSelectElement).value).toBe('feature'));
    return form;
  }
  const field = (form: ReturnType<typeof within>, label: string) => form.getByLabelText(label) as HTMLInputElement;

  it.each([
    ['AI title', 'ai_pr_title'],
    ['AI description', 'ai_pr_description'],
    ['AI test plan', 'ai_pr_test_plan'],
    ['Self-review', 'ai_pr_self_review'],
    ['Risk', 'ai_pr_risk_score'],
  ])('%s asks about the branch against the remote target it was picked from', async (button, cmd) => {
    const form = await openForm({
      ai_pr_title: () => ({ title: 't', ...by }),
      ai_pr_description: () => ({ title: '', description: 'd', test_plan: [], screenshot_targets: [], ...by }),
      ai_pr_test_plan: () => ({ bullets: ['b'], ...by }),
      ai_pr_self_review: () => ({ findings: [], passed_checks: [], ...by }),
      ai_pr_risk_score: () => ({ score: 1, level: 'low', rationale: '', flagged_areas: [], ...by }),
    });
    fireEvent.click(form.getByRole('button', { name: button }));
    await waitFor(() =>
      expect(backend.callsOf(cmd)).toEqual([
        { input: { repo: '/r', base_ref: 'origin/main', source_ref: 'feature', provider: 'anthropic', model: 'claude-test' } },
      ]),
    );
  });

  it('fills the title and description, adds the test plan, and takes the last change back', async () => {
    const form = await openForm({
      ai_pr_title: () => ({ title: 'Add the feature', ...by }),
      ai_pr_description: () => ({ title: '', description: 'Adds it.', test_plan: [], screenshot_targets: ['src/App.tsx'], ...by }),
      ai_pr_test_plan: () => ({ bullets: ['Open the app', 'Click it'], ...by }),
    });
    fireEvent.change(field(form, 'Description'), { target: { value: 'mine' } });
    fireEvent.click(form.getByRole('button', { name: 'AI title' }));
    await waitFor(() => expect(field(form, 'Title').value).toBe('Add the feature'));
    fireEvent.click(form.getByRole('button', { name: 'AI description' }));
    await waitFor(() => expect(field(form, 'Description').value).toBe('Adds it.'));
    expect(form.getByText('Screenshots would help for: src/App.tsx')).toBeTruthy();
    fireEvent.click(form.getByRole('button', { name: 'Undo AI description' }));
    expect(field(form, 'Description').value).toBe('mine');
    fireEvent.click(form.getByRole('button', { name: 'AI test plan' }));
    await waitFor(() => expect(field(form, 'Description').value).toBe('mine\n\n## Test plan\n- Open the app\n- Click it'));
    // The filled form opens the request with the AI's texts as they stand.
    fireEvent.click(form.getByRole('button', { name: 'Open MR' }));
    await waitFor(() =>
      expect(backend.callsOf('create_mr')).toEqual([
        { path: '/r', sourceBranch: 'feature', targetBranch: 'main', title: 'Add the feature', description: 'mine\n\n## Test plan\n- Open the app\n- Click it', draft: false },
      ]),
    );
  });

  it('shows the self-review findings and the risk beside the form without touching it', async () => {
    const form = await openForm({
      ai_pr_self_review: () => ({
        findings: [{ severity: 'high', file: 'src/db.ts', note: 'The query is built from user input.' }],
        passed_checks: ['Tests were added'],
        ...by,
      }),
      ai_pr_risk_score: () => ({ score: 85, level: 'high', rationale: 'Touches the schema.', flagged_areas: ['migrations'], ...by }),
    });
    fireEvent.click(form.getByRole('button', { name: 'Self-review' }));
    const findings = within(await form.findByRole('list', { name: 'Findings' }));
    expect(findings.getByText('src/db.ts')).toBeTruthy();
    expect(findings.getByText(/built from user input/)).toBeTruthy();
    expect(form.getByText('Tests were added')).toBeTruthy();
    fireEvent.click(form.getByRole('button', { name: 'Risk' }));
    expect(await form.findByText('Risk 85/100 · high')).toBeTruthy();
    expect(form.getByText(/Look closely at: migrations/)).toBeTruthy();
    expect(field(form, 'Title').value).toBe('');
    expect(field(form, 'Description').value).toBe('');
  });

  it.each([
    ['the provider fails', { ai_pr_title: fails('anthropic: rate limited, try again in a minute') }, 'anthropic: rate limited, try again in a minute'],
    ['the answer is empty', { ai_pr_title: () => ({ title: '  ', ...by }) }, 'The model gave no usable title. Try again or write it yourself.'],
  ])('keeps the title and says why when %s', async (_, ai, text) => {
    const form = await openForm(ai);
    fireEvent.change(field(form, 'Title'), { target: { value: 'Mine' } });
    fireEvent.click(form.getByRole('button', { name: 'AI title' }));
    expect((await form.findByRole('alert')).textContent).toBe(text);
    expect(field(form, 'Title').value).toBe('Mine');
  });

  it('asks nothing while the source and target are the same branch', async () => {
    const form = await openForm();
    fireEvent.change(form.getByLabelText('Target branch'), { target: { value: 'feature' } });
    const b = form.getByRole('button', { name: 'AI title' });
    expect(b).toHaveProperty('disabled', true);
    expect(b.getAttribute('title')).toBe('Choose two different branches first.');
  });
});
