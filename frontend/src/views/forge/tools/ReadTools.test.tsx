import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ForgeAccount, RateLimitRow } from '../../../api/types';
import { native } from '../../../test/fakeNative';
import type { ToolTarget } from '../ForgeToolsTab';
import { ArtifactsPanel, BoardsPanel, CloudIdePanel, CoveragePanel, MilestonesPanel, RateLimitsPanel, WebhooksPanel, WikiPanel } from './ReadTools';
import { sizeText, toolError } from './toolShared';

vi.mock('../../../ipc', async () => (await import('../../../test/fakeNative')).ipcModule);

const github: ForgeAccount = { id: 'work', provider: 'github', host: 'github.com', username: 'ann', label: 'Ann', note: null, expires_at: null, oauth: false };
const gitlab: ForgeAccount = { ...github, id: 'lab', provider: 'gitlab', host: 'git.corp.test' };
const target = (account = github, extra: Partial<ToolTarget> = {}): ToolTarget => ({ repoPath: '/code/app', account, repo: 'team/app', branch: 'main', ...extra });

function row(category: string, remaining: number, extra: Partial<RateLimitRow> = {}): RateLimitRow {
  return { provider: 'github', host: 'github.com', account_id: 'work', account_label: 'Ann', category, limit: 5000, remaining, used: 5000 - remaining, reset_at: '2026-12-18T17:00:00+00:00', ...extra };
}

beforeEach(() => native.reset());

describe('tool helpers', () => {
  it.each([
    ['github star toggle failed: 404', "github star toggle failed: 404. Check the project's path above."],
    ['star not supported on this provider', 'star not supported on this provider. Choose an account on a forge that offers this tool.'],
    ['no token stored for account work.', 'no token stored for account work. Check the account and its token in Settings → Forge accounts.'],
    ['github watch toggle failed: 403', 'github watch toggle failed: 403. The account may lack the rights for this project; ask its owner or use another account.'],
    ['github hook list: invalid repository name "a/../b"', 'github hook list: invalid repository name "a/../b". The forge refused the values; correct them and try again.'],
    ['connection refused', 'connection refused. Try again; if it keeps failing, check the network settings in Settings → Network.'],
    ['timed out', 'timed out. Try again; if it keeps failing, check the network settings in Settings → Network.'],
  ])('%s gets a next step', (error, shown) => {
    expect(toolError(error)).toBe(shown);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [50 * 1024 * 1024, '50 MB'],
  ])('%d bytes read as %s', (n, text) => expect(sizeText(n)).toBe(text));
});

describe('RateLimitsPanel', () => {
  it('lists every row, marks a nearly spent allowance and reads again on Refresh', async () => {
    native.answer({ forge_rate_limits: [row('core', 4990), row('search', 2, { limit: 30, used: 28, reset_at: null }), row('api', 100, { provider: 'gitlab', host: 'git.corp.test', account_label: '', account_id: 'lab', limit: 2000, used: 1900 })] });
    render(<RateLimitsPanel />);
    const table = await screen.findByRole('table', { name: 'Allowance per account' });
    const rows = within(table).getAllByRole('row').slice(1).map((r) => r.textContent);
    expect(rows).toEqual([
      'Ann GitHub · github.comcore4990 / 5000102026-12-18T17:00:00+00:00',
      'Ann GitHub · github.comsearch2 / 3028—',
      'lab GitLab · git.corp.testapi100 / 200019002026-12-18T17:00:00+00:00',
    ]);
    expect(within(table).getAllByText(/\/ (30|2000)$/).map((e) => e.className.includes('qm-badge'))).toEqual([true, true]);
    await userEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(native.callsOf('forge_rate_limits')).toHaveLength(2));
  });

  it('says why nothing shows when no account reports an allowance', async () => {
    native.answer({ forge_rate_limits: [] });
    render(<RateLimitsPanel />);
    expect(await screen.findByText(/only GitHub and GitLab accounts with a stored token report one/)).toBeTruthy();
  });
});

describe('WebhooksPanel', () => {
  it('lists the hooks and a hook’s deliveries on demand', async () => {
    native.answer({
      forge_webhooks_list: [
        { id: '12', url: 'https://ci.example/hook', events: ['push', 'pull_request'], active: true, last_response_status: 500, created_at: '' },
        { id: '13', url: '', events: [], active: false, last_response_status: null, created_at: '' },
      ],
      forge_webhook_deliveries: [{ id: 'd1', event: 'push', status: 'Invalid HTTP Response: 500', status_code: 500, delivered_at: '2026-12-18T10:00:00Z', duration_ms: 231 }],
    });
    render(<WebhooksPanel target={target()} />);
    const hook = await screen.findByRole('listitem', { name: 'Webhook 12' });
    expect(hook.textContent).toContain('push, pull_request');
    expect(hook.textContent).toContain('last 500');
    expect(screen.getByRole('listitem', { name: 'Webhook 13' }).textContent).toContain('inactive');
    await userEvent.click(within(hook).getByRole('button', { name: 'Deliveries' }));
    const list = await screen.findByRole('list', { name: 'Deliveries of webhook 12' });
    expect(list.textContent).toContain('Invalid HTTP Response: 500');
    expect(list.textContent).toContain('231 ms');
    expect(native.callsOf('forge_webhook_deliveries')).toEqual([{ req: { account_id: 'work', repo: 'team/app', hook_id: '12' } }]);
  });

  it('shows a refused listing with the step that mends it', async () => {
    native.on('forge_webhooks_list', () => {
      throw 'no token stored for account work';
    });
    render(<WebhooksPanel target={target()} />);
    expect(await screen.findByText('no token stored for account work. Check the account and its token in Settings → Forge accounts.')).toBeTruthy();
  });
});

describe('MilestonesPanel', () => {
  it('asks for open milestones first and again for the state chosen', async () => {
    native.answer({
      unified_forge_milestones: (a: Record<string, unknown>) =>
        (a.req as { state: string }).state === 'open'
          ? [{ provider: 'github', account_id: 'work', host: 'github.com', repo: 'team/app', number: 3, title: 'v2.0', state: 'open', due_on: '2027-01-31T00:00:00Z', open_issues: 4, closed_issues: 6, web_url: 'https://github.com/team/app/milestone/3' }]
          : [],
    });
    render(<MilestonesPanel target={target()} />);
    const list = await screen.findByRole('list', { name: 'Milestones of the project' });
    expect(list.textContent).toContain('v2.0');
    expect(list.textContent).toContain('due 2027-01-31');
    expect(list.textContent).toContain('6 of 10 issues closed');
    await userEvent.selectOptions(screen.getByLabelText('State'), 'closed');
    expect(await screen.findByText('No closed milestones.')).toBeTruthy();
    expect(native.callsOf('unified_forge_milestones').map((c) => c.req)).toEqual([
      { account_id: 'work', repo: 'team/app', state: 'open' },
      { account_id: 'work', repo: 'team/app', state: 'closed' },
    ]);
  });
});

describe('BoardsPanel', () => {
  it.each([
    ['a GitHub organization', github, { account_id: 'work', owner: 'team', scope: 'org', repo: null }],
    ['a GitLab project', gitlab, { account_id: 'lab', owner: null, scope: null, repo: 'team/app' }],
  ])('asks for the boards of %s', async (_what, account, req) => {
    native.answer({ forge_project_boards_list: [{ provider: account.provider, account_id: account.id, host: account.host, id: 'B1', title: 'Roadmap', state: 'open', web_url: 'https://x/b', owner: 'team' }] });
    render(<BoardsPanel target={target(account)} />);
    await userEvent.click(screen.getByRole('button', { name: 'List boards' }));
    expect((await screen.findByRole('list', { name: 'Boards found' })).textContent).toContain('Roadmap');
    expect(native.callsOf('forge_project_boards_list')).toEqual([{ req }]);
  });
});

describe('WikiPanel', () => {
  it('lists the pages and copies the clone address', async () => {
    native.answer({
      forge_wiki_pages: [{ title: 'Home', slug: 'home', format: 'markdown', web_url: 'https://github.com/team/app/wiki' }],
      forge_wiki_clone_url: 'https://github.com/team/app.wiki.git',
      'plugin:clipboard-manager|write_text': null,
    });
    render(<WikiPanel target={target()} />);
    expect((await screen.findByRole('list', { name: 'Wiki pages' })).textContent).toContain('Home');
    await screen.findByText('https://github.com/team/app.wiki.git');
    await userEvent.click(screen.getByRole('button', { name: 'Copy' }));
    await screen.findByRole('button', { name: 'Copied' });
    expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: 'https://github.com/team/app.wiki.git' }]);
  });
});

describe('ArtifactsPanel', () => {
  it('lists a run’s artifacts with their sizes, and a run without any says so', async () => {
    native.answer({
      forge_pipeline_artifacts: (a: Record<string, unknown>) =>
        (a.req as { run_id: string }).run_id === '901'
          ? [{ id: '5', name: 'coverage-report', size_bytes: 2 * 1024 * 1024, download_url: 'https://api/zip', web_url: 'https://github.com/team/app/actions/runs/901', created_at: '' }]
          : [],
    });
    render(<ArtifactsPanel target={target()} />);
    const form = screen.getByRole('form', { name: 'Artifacts of a run' });
    expect((within(form).getByRole('button', { name: 'List artifacts' }) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.type(within(form).getByLabelText(/Run or pipeline id/), ' 901 ');
    await userEvent.click(within(form).getByRole('button', { name: 'List artifacts' }));
    const list = await screen.findByRole('list', { name: 'Artifacts of the run' });
    expect(list.textContent).toContain('coverage-report');
    expect(list.textContent).toContain('2.0 MB');
    expect(native.callsOf('forge_pipeline_artifacts')).toEqual([{ req: { account_id: 'work', repo: 'team/app', run_id: '901' } }]);

    await userEvent.clear(within(form).getByLabelText(/Run or pipeline id/));
    await userEvent.type(within(form).getByLabelText(/Run or pipeline id/), '7');
    await userEvent.click(within(form).getByRole('button', { name: 'List artifacts' }));
    expect(await screen.findByText('Run 7 has no artifacts listed.')).toBeTruthy();
  });
});

describe('CoveragePanel', () => {
  it('asks for the current branch, summarises the trend and keeps a missing value apart', async () => {
    native.answer({
      forge_coverage_trend: [
        { ref_name: 'main', commit: 'aaaaaaaa1111', coverage: 71.25, created_at: '1', web_url: '' },
        { ref_name: 'main', commit: 'bbbbbbbb2222', coverage: null, created_at: '2', web_url: '' },
        { ref_name: 'main', commit: 'cccccccc3333', coverage: 80, created_at: '3', web_url: '' },
      ],
    });
    render(<CoveragePanel target={target(gitlab)} />);
    expect(await screen.findByText('Latest 80.0%, lowest 71.3%, highest 80.0%.')).toBeTruthy();
    const items = within(screen.getByRole('list', { name: 'Coverage, oldest first' })).getAllByRole('listitem');
    expect(items.map((i) => i.textContent)).toEqual(['aaaaaaaamain71.3%', 'bbbbbbbbmain—', 'ccccccccmain80.0%']);
    expect(native.callsOf('forge_coverage_trend')).toEqual([{ req: { account_id: 'lab', repo: 'team/app', ref_filter: 'main' } }]);

    await userEvent.clear(screen.getByLabelText(/Branch/));
    await userEvent.click(screen.getByRole('button', { name: 'Show trend' }));
    await waitFor(() => expect(native.callsOf('forge_coverage_trend')[1]).toEqual({ req: { account_id: 'lab', repo: 'team/app', ref_filter: null } }));
  });
});

describe('CloudIdePanel', () => {
  it('tells whether the clone has a dev container and makes both links for the branch', async () => {
    native.answer({
      devcontainer_detect: { present: true, path: '.devcontainer/devcontainer.json', image: 'node:20', name: 'App' },
      gitpod_url: 'https://gitpod.io/#https://github.com/team/app/tree/main',
      codespaces_url: 'https://codespaces.new/team/app?ref=main',
    });
    render(<CloudIdePanel target={target()} />);
    expect(await screen.findByText('This clone has a dev container (.devcontainer/devcontainer.json, "App", image node:20).')).toBeTruthy();
    expect(native.callsOf('devcontainer_detect')).toEqual([{ req: { repo_path: '/code/app' } }]);
    await userEvent.click(screen.getByRole('button', { name: 'Make links' }));
    const facts = await screen.findByLabelText('Cloud IDE addresses');
    expect(within(facts).getByRole('link', { name: 'https://codespaces.new/team/app?ref=main' })).toBeTruthy();
    expect(native.callsOf('gitpod_url')).toEqual([{ req: { account_id: 'work', repo: 'team/app', branch: 'main' } }]);
    expect(native.callsOf('codespaces_url')).toEqual([{ req: { account_id: 'work', repo: 'team/app', branch: 'main' } }]);
  });
});
