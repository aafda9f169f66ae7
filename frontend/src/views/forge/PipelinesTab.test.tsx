import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PipelineRun } from '../../api/types';
import { native } from '../../test/fakeNative';
import { ciTone } from './forgeShared';
import { PipelinesTab } from './PipelinesTab';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

function run(id: string, ref_name: string, status: string): PipelineRun {
  return {
    id,
    repo_path: '/code/alpha',
    repo_name: 'alpha',
    provider: 'gitlab',
    ref_name,
    status,
    web_url: `https://gitlab.test/g/alpha/-/pipelines/${id}`,
    updated_at: '2026-12-18T10:00:00Z',
    jobs: [],
  };
}

beforeEach(() => {
  native.reset();
  native.answer({
    forge_pipelines_sync: { pipelines: [run('11', 'main', 'failed'), run('10', 'topic', 'success'), run('9', 'main', 'running')], notified: 0, watched: 1 },
    forge_pipeline_jobs: [
      { id: '501', name: 'build', status: 'success', stage: 'build', web_url: '' },
      { id: '502', name: 'test', status: 'failed', stage: 'test', web_url: '' },
    ],
    multiforge_pipeline_retry: 'https://gitlab.test/g/alpha/-/jobs/503',
    'plugin:shell|open': null,
  });
});

describe('pipelines tab', () => {
  it.each([
    ['success', 'ok'],
    ['failed', 'danger'],
    ['failure', 'danger'],
    ['running', 'info'],
    ['queued', 'info'],
    ['canceled', 'neutral'],
    ['skipped', 'neutral'],
  ])('ciTone(%j) is %j', (status, tone) => {
    expect(ciTone(status)).toBe(tone);
  });

  it('syncs the repository and shows the runs of the checked-out branch, or of every branch', async () => {
    render(<PipelinesTab repoPath="/code/alpha" branch="main" />);
    const list = await screen.findByRole('list', { name: 'Pipeline runs' });
    expect(within(list).getAllByRole('listitem').map((li) => li.getAttribute('aria-label'))).toEqual(['Run 11 on main', 'Run 9 on main']);
    expect(native.callsOf('forge_pipelines_sync')).toEqual([{ req: { paths: ['/code/alpha'], include_jobs: false } }]);
    await userEvent.click(screen.getByRole('checkbox', { name: 'Every branch' }));
    expect(within(list).getAllByRole('listitem')).toHaveLength(3);
  });

  it('lists a run’s jobs on demand and runs one again', async () => {
    render(<PipelinesTab repoPath="/code/alpha" branch="main" />);
    const runRow = await screen.findByRole('listitem', { name: 'Run 11 on main' });
    await userEvent.click(within(runRow).getByRole('button', { name: 'Jobs' }));
    const jobs = await within(runRow).findByRole('list', { name: 'Jobs of run 11' });
    expect(native.callsOf('forge_pipeline_jobs')).toEqual([{ req: { repo_path: '/code/alpha', pipeline_id: '11' } }]);
    await userEvent.click(within(jobs).getByRole('button', { name: 'Run test again' }));
    await waitFor(() => expect(native.callsOf('multiforge_pipeline_retry')).toEqual([{ req: { repo_path: '/code/alpha', job_id: 502 } }]));
    expect(await within(runRow).findByText('test runs again: https://gitlab.test/g/alpha/-/jobs/503')).toBeTruthy();
  });

  it('says what is missing when no forge answers for the repository', async () => {
    native.answer({ forge_pipelines_sync: { pipelines: [], notified: 0, watched: 0 } });
    render(<PipelinesTab repoPath="/code/alpha" branch="main" />);
    expect(await screen.findByText('No CI found for this repository')).toBeTruthy();
    expect(screen.getByText(/no account or token for that host is stored/)).toBeTruthy();
  });

  it('shows a refused retry with the forge’s words', async () => {
    native.on('multiforge_pipeline_retry', () => {
      throw 'gitlab retry returned 403 Forbidden: {"message":"403 Forbidden"}';
    });
    render(<PipelinesTab repoPath="/code/alpha" branch={null} />);
    const runRow = await screen.findByRole('listitem', { name: 'Run 10 on topic' });
    await userEvent.click(within(runRow).getByRole('button', { name: 'Jobs' }));
    await userEvent.click(await within(runRow).findByRole('button', { name: 'Run build again' }));
    expect((await within(runRow).findByRole('alert')).textContent).toContain('gitlab retry returned 403 Forbidden');
  });
});
