// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
import AcrossReposSection from './AcrossReposSection';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const repos = [
  { path: '/code/a', name: 'a' },
  { path: '/code/b', name: 'b' },
];
vi.mock('../toolbox/toolParts', () => ({ useRepoOptions: () => ({ repos, home: null }) }));

beforeEach(() => {
  native.reset();
});

describe('AcrossReposSection', () => {
  it('searches the chosen repositories and shows hits with their context and counts', async () => {
    native.answer({
      multi_repo_grep_summary: {
        result: {
          query: 'needle',
          case_insensitive: true,
          regex_mode: false,
          hits: [{ repo: '/code/b', path: 'src/x.c', line: 2, text: 'a needle', before: ['int a;'], after: ['mid'] }],
          truncated: true,
          repos_scanned: 2,
          files_scanned: 9,
        },
        hits_per_repo: [['/code/b', 1]],
      },
    });
    render(<AcrossReposSection />);
    fireEvent.change(screen.getByLabelText('Search for'), { target: { value: 'needle' } });
    fireEvent.click(screen.getByRole('switch', { name: 'Ignore case' }));
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    const region = await screen.findByRole('region', { name: 'Search result' });
    expect(native.callsOf('multi_repo_grep_summary')).toEqual([{ query: 'needle', repos: ['/code/a', '/code/b'], caseInsensitive: true, regexMode: false }]);
    expect(within(region).getByLabelText('Search counts').textContent).toBe('1 hit in 9 files of 2 repositories (stopped at 500 hits; there may be more)');
    expect(within(region).getByText('/code/b: 1')).toBeTruthy();
    expect(within(region).getByText('src/x.c:2')).toBeTruthy();
    expect(within(region).getByText('a needle').closest('pre')?.textContent).toBe('int a;\na needle\nmid');
  });

  it('builds, lints and runs smoke scripts in each repository with each one its own outcome', async () => {
    native.answer({
      multi_repo_build: [
        { repo: '/code/a', ok: true, result: { command: 'make', exit_code: 0, passed: 1, failed: 0, skipped: 0, duration_ms: 300, cases: [], stdout_tail: 'built', stderr_tail: '', ok: true }, error: null },
        { repo: '/code/b', ok: false, result: null, error: 'failed to spawn `make`: No such file or directory (os error 2)' },
      ],
      multi_repo_lint: {
        entries: [{ repo: '/code/a', ok: false, result: { command: 'x', exit_code: 1, error_count: 3, warning_count: 1, findings: [{ severity: 'error', rule: null, message: 'm', file: 'f.c', line: 1, column: 2, fixable: false }], stderr_tail: '', auto_fix_applied: false }, error: null }],
        total_errors: 3,
        total_warnings: 1,
      },
      multi_repo_smoke_list: [
        { repo: '/code/a', scripts: [{ name: 'boot', path: '/code/a/scripts/smoke/boot.sh', kind: 'sh' }] },
        { repo: '/code/b', scripts: [] },
      ],
      multi_repo_smoke_run: [
        { repo: '/code/a', ok: false, result: null, error: 'invalid argument: The command "bash /code/a/scripts/smoke/boot.sh" was proposed by this repository\'s own files. Confirm it before it runs here.' },
        { repo: '/code/b', ok: false, result: null, error: 'invalid argument: no smoke script named `boot`' },
      ],
    });
    render(<AcrossReposSection />);
    fireEvent.click(screen.getByRole('button', { name: 'Build all' }));
    let results = await screen.findByRole('region', { name: 'Results per repository' });
    expect(native.callsOf('multi_repo_build')).toEqual([{ repos: ['/code/a', '/code/b'], cmd: ['make'] }]);
    expect(within(results).getByLabelText('Result for /code/a').textContent).toContain('exit 0');
    expect(within(results).getByText(/failed to spawn `make`/)).toBeTruthy();

    fireEvent.change(screen.getByLabelText('Lint command'), { target: { value: 'sh lint.sh' } });
    fireEvent.click(screen.getByRole('button', { name: 'Lint all' }));
    await waitFor(() => expect(screen.getByLabelText('Lint totals').textContent).toBe('3 errors, 1 warning in all'));

    fireEvent.click(screen.getByRole('button', { name: 'Find smoke scripts' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Run smoke script' }));
    await waitFor(() => expect(native.callsOf('multi_repo_smoke_run')).toEqual([{ repos: ['/code/a', '/code/b'], scriptName: 'boot' }]));
    results = await screen.findByRole('region', { name: 'Results per repository' });
    await waitFor(() => expect(within(results).getByText(/no smoke script named `boot`/)).toBeTruthy());
    expect(within(results).getByText(/was proposed by this repository's own files/)).toBeTruthy();
  });
});
