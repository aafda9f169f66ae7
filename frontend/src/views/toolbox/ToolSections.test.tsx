import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import ToolboxView from './ToolboxView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
vi.mock('../../state/repos', () => ({
  useOptionalRepos: () => ({
    repos: [
      { path: '/home/u/code/alpha', name: 'alpha', parent: '/home/u/code' },
      { path: '/home/u/code/beta', name: 'beta', parent: '/home/u/code' },
    ],
    home: '/home/u',
  }),
}));

const change = (repo: string, file: string) => ({
  repo,
  file,
  replacements: 2,
  sample_before: 'const oldName = oldName;',
  sample_after: 'const newName = newName;',
});

beforeEach(() => native.reset());

function mount(section: string) {
  render(
    <ConfirmProvider>
      <ToolboxView initialSection={section} />
    </ConfirmProvider>,
  );
}

describe('the code section', () => {
  it('searches the chosen repository and shows each hit with its line', async () => {
    native.answer({ code_plaintext_search: [{ file: 'src/a.ts', line: 3, preview: 'const oldName = 1;' }] });
    mount('code');
    const form = screen.getByRole('form', { name: 'Code search' });
    await userEvent.type(within(form).getByLabelText('Search for'), 'oldName');
    await userEvent.click(within(form).getByRole('button', { name: 'Search' }));
    const hits = await screen.findByRole('list', { name: 'Search hits' });
    expect(hits.textContent).toContain('src/a.ts:3');
    expect(native.callsOf('code_plaintext_search')).toEqual([{ repo: '/home/u/code/alpha', query: 'oldName', limit: 200 }]);
  });

  it('previews a refactor across the repositories and applies only that preview', async () => {
    native.answer({
      multi_repo_refactor_preview: [change('/home/u/code/alpha', 'src/a.ts'), change('/home/u/code/beta', 'lib/b.ts')],
      multi_repo_refactor_apply: 2,
    });
    mount('code');
    // The repositories to change are written as everywhere else, the home folder as "~".
    const picker = screen.getByRole('group', { name: /^In/ });
    expect(within(picker).getAllByRole('listitem').map((li) => li.textContent)).toEqual([' alpha ~/code/alpha', ' beta ~/code/beta']);
    const form = screen.getByRole('form', { name: 'Refactor' });
    await userEvent.type(within(form).getByLabelText('Find'), 'oldName');
    await userEvent.type(within(form).getByLabelText('Replace with'), 'newName');
    await userEvent.type(within(form).getByLabelText(/Files ending in/), '*.ts');
    await userEvent.click(within(form).getByRole('button', { name: 'Preview' }));
    const files = await screen.findByRole('list', { name: 'Files to change' });
    expect(within(files).getAllByRole('listitem')).toHaveLength(2);
    expect(files.textContent).toContain('- const oldName = oldName;');
    expect(files.textContent).toContain('+ const newName = newName;');
    expect(screen.getByText('4 occurrences in 2 files')).toBeTruthy();
    const args = { repos: ['/home/u/code/alpha', '/home/u/code/beta'], find: 'oldName', replace: 'newName', glob: '*.ts' };
    expect(native.callsOf('multi_repo_refactor_preview')).toEqual([args]);
    expect(native.callsOf('multi_repo_refactor_apply')).toEqual([]);

    // A changed text needs a fresh preview before anything is applied.
    await userEvent.type(within(form).getByLabelText('Replace with'), 'X');
    expect(screen.getByText('The text or the repositories changed: preview again.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Apply/ })).toBeNull();
    await userEvent.type(within(form).getByLabelText('Replace with'), '{Backspace}');
    await userEvent.click(within(form).getByRole('button', { name: 'Preview' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Apply to 2 files' }));
    expect((await screen.findByRole('status', { name: 'Refactor outcome' })).textContent).toBe('Rewrote 2 files.');
    expect(native.callsOf('multi_repo_refactor_apply')).toEqual([args]);
  });

  it('shows why a refactor was refused', async () => {
    native.on('multi_repo_refactor_preview', () => {
      throw 'invalid argument: find must not be empty';
    });
    mount('code');
    await userEvent.click(within(screen.getByRole('form', { name: 'Refactor' })).getByRole('button', { name: 'Preview' }));
    expect(await screen.findByText('invalid argument: find must not be empty')).toBeTruthy();
  });

  it('runs a codemod with one argument per line and shows how it ended', async () => {
    native.answer({
      codemod_run: { tool: 'ast-grep', repo: '/home/u/code/alpha', command: ['ast-grep', 'run', '-p', 'x'], stdout: 'done\n', stderr: '', exit_code: 0 },
    });
    mount('code');
    const form = screen.getByRole('form', { name: 'Codemod' });
    await userEvent.selectOptions(within(form).getByLabelText('Tool'), 'ast-grep');
    await userEvent.type(within(form).getByLabelText(/Arguments/), 'run{Enter}-p{Enter}{Enter}x');
    await userEvent.click(within(form).getByRole('button', { name: 'Run in the repository' }));
    const out = await screen.findByRole('group', { name: 'ast-grep run' });
    expect(out.textContent).toContain('exit 0');
    expect(within(out).getByLabelText('ast-grep run: standard output').textContent).toBe('done\n');
    expect(native.callsOf('codemod_run')).toEqual([{ tool: 'ast-grep', repo: '/home/u/code/alpha', args: ['run', '-p', 'x'] }]);
  });
});

describe('the release section', () => {
  it('advises the next version and checks a commit message', async () => {
    native.answer({
      semver_advise: { current: 'v1.4.2', next_major: '2.0.0', next_minor: '1.5.0', next_patch: '1.4.3', recommended: '1.5.0', reason: 'feat: in commits' },
      commit_lint: { ok: false, category: null, scope: null, breaking: false, subject: null, reason: 'empty header' },
    });
    mount('release');
    const version = screen.getByRole('form', { name: 'Version advice' });
    await userEvent.type(within(version).getByLabelText('Current version'), 'v1.4.2');
    await userEvent.type(within(version).getByLabelText(/Commit messages/), 'feat: a{Enter}body{Enter}{Enter}fix: b');
    await userEvent.click(within(version).getByRole('button', { name: 'Advise' }));
    expect((await screen.findByRole('status', { name: 'Version advice' })).textContent).toContain('1.5.0');
    expect(native.callsOf('semver_advise')).toEqual([{ current: 'v1.4.2', commits: ['feat: a\nbody', 'fix: b'] }]);
    await userEvent.click(within(screen.getByRole('form', { name: 'Commit lint' })).getByRole('button', { name: 'Check' }));
    expect((await screen.findByRole('status', { name: 'Commit lint result' })).textContent).toContain('empty header');
  });

  it('installs a hook and shows the refusal of one the user wrote', async () => {
    native.answer({
      managed_git_hook_install: {
        repo: '/home/u/code/alpha',
        hook: 'pre-commit',
        installed: true,
        managed: true,
        content_preview: '#!/usr/bin/env bash\n# quillmoor managed hook\nset -e\nnpm test',
      },
    });
    mount('release');
    const form = screen.getByRole('form', { name: 'Git hook' });
    await userEvent.type(within(form).getByLabelText(/Command the hook runs/), 'npm test');
    await userEvent.click(within(form).getByRole('button', { name: 'Install hook' }));
    const status = await screen.findByRole('status', { name: 'Hook status' });
    expect(status.textContent).toContain('kept by the toolbox');
    expect(native.callsOf('managed_git_hook_install')).toEqual([{ repo: '/home/u/code/alpha', hook: 'pre-commit', command: 'npm test' }]);
    native.on('managed_git_hook_install', () => {
      throw 'invalid argument: pre-commit already exists and is user-authored; remove it first';
    });
    await userEvent.click(within(form).getByRole('button', { name: 'Install hook' }));
    expect(await screen.findByText('invalid argument: pre-commit already exists and is user-authored; remove it first')).toBeTruthy();
  });
});

describe('the infra section', () => {
  it('reads the CI files and runs a job, showing the refusal of an untrusted repository', async () => {
    native.answer({ ci_inspect: [{ kind: 'github-actions', files: ['ci.yml'], job_names: ['build'] }] });
    native.on('ci_run_local', () => {
      throw 'invalid argument: this repository is not trusted; trust it before running its own definitions';
    });
    mount('infra');
    await userEvent.click(screen.getByRole('button', { name: 'Read the CI files' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Run build' }));
    expect(await screen.findByText('invalid argument: this repository is not trusted; trust it before running its own definitions')).toBeTruthy();
    native.answer({
      ci_run_local: { kind: 'github-actions', stdout: '\u001b[1;32mok\u001b[0m\n', stderr: '\u001b[31m| failed\u001b[0m\n', exit_code: 1, command: ['act', '-j', 'build'] },
    });
    await userEvent.click(screen.getByRole('button', { name: 'Run build' }));
    const out = await screen.findByRole('group', { name: 'Local run of build' });
    expect(out.textContent).toContain('act -j build');
    expect(out.textContent).toContain('exit 1');
    // The tool's colours are not shown as codes.
    expect(within(out).getByLabelText('Local run of build: standard output').textContent).toBe('ok\n');
    expect(within(out).getByLabelText('Local run of build: standard error').textContent).toBe('| failed\n');
  });

  it('asks before a run that applies changes, and runs nothing when declined', async () => {
    native.answer({ iac_run: { kind: 'k8s-apply', stdout: '', stderr: 'connection refused', exit_code: 1, command: ['kubectl', 'apply', '-f', '.'] } });
    mount('infra');
    const form = screen.getByRole('form', { name: 'Infrastructure run' });
    await userEvent.selectOptions(within(form).getByLabelText('Run'), 'k8s-apply');
    await userEvent.click(within(form).getByRole('button', { name: 'Run and apply' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('kubectl apply -f .');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(native.callsOf('iac_run')).toEqual([]);
    await userEvent.click(within(form).getByRole('button', { name: 'Run and apply' }));
    await userEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Run' }));
    await waitFor(() => expect(native.callsOf('iac_run')).toEqual([{ repo: '/home/u/code/alpha', kind: 'k8s-apply', path: null }]));
    expect((await screen.findByRole('group', { name: 'k8s-apply run' })).textContent).toContain('connection refused');
  });

  it('says when no image scanner is installed', async () => {
    native.answer({ image_vuln_scan: { image: 'alpine', scanner: 'none', stdout: '', stderr: 'no scanner installed (trivy, grype, docker scout)', exit_code: null } });
    mount('infra');
    const form = screen.getByRole('form', { name: 'Image scan' });
    await userEvent.type(within(form).getByLabelText('Image'), 'alpine');
    await userEvent.click(within(form).getByRole('button', { name: 'Scan for vulnerabilities' }));
    expect(await screen.findByText('no scanner installed (trivy, grype, docker scout)')).toBeTruthy();
  });
});
