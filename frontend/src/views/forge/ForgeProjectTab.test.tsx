import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ForgeRepoMetadata } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { onRepoChanged, watchRepoWrites } from '../../state/repoChanges';
import { native } from '../../test/fakeNative';
import { ForgeProjectTab, settingsChanges } from './ForgeProjectTab';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const meta: ForgeRepoMetadata = {
  description: 'An app',
  homepage: 'https://app.example',
  topics: ['cli', 'git'],
  default_branch: 'main',
  private: true,
  archived: false,
};

const changed: string[] = [];
const stop = onRepoChanged((p) => changed.push(p));
afterAll(stop);
watchRepoWrites();

beforeEach(() => {
  native.reset();
  changed.length = 0;
  native.answer({
    origin_url_scheme_get: {
      repo_path: '/code/app',
      current_url: 'https://github.com/team/app.git',
      current_scheme: 'https',
      ssh_url: 'git@github.com:team/app.git',
      https_url: 'https://github.com/team/app.git',
    },
    origin_url_scheme_recommend: {
      recommended: 'ssh',
      current: 'https',
      reason: 'ssh-agent has a key loaded and no git credential helper is configured. SSH avoids password prompts.',
      suggested_url: 'git@github.com:team/app.git',
      alternatives: { ssh_url: 'git@github.com:team/app.git', https_url: 'https://github.com/team/app.git' },
    },
    origin_url_scheme_apply: { previous_url: 'https://github.com/team/app.git', new_url: 'git@github.com:team/app.git', scheme: 'ssh' },
    multiforge_repo_metadata_get: meta,
    forge_for_repo: { kind: 'git_hub', host: 'github.com', base_url: 'https://api.github.com', project_path: 'team/app', web_url: '' },
    forge_repo_settings_save: (a: Record<string, unknown>) => ({ ...meta, ...(a.req as object) }),
    multiforge_template_readme_list: [
      { id: 'minimal', name: 'Minimal', category: 'Generic' },
      { id: 'standard', name: 'Standard', category: 'Generic' },
    ],
    multiforge_template_license_list: [{ id: 'mit', name: 'MIT License', category: 'Permissive' }],
    multiforge_template_readme_get: (a: Record<string, unknown>) => {
      const r = a.req as { project: string; holder: string };
      return { id: 'minimal', name: 'Minimal', content: `# ${r.project}\n\nCopyright (c) ${r.holder || 'Your Name'}.\n` };
    },
    multiforge_template_license_get: { id: 'mit', name: 'MIT License', content: 'MIT License\n\nCopyright (c) 1999 Ann\n' },
  });
});

function mount(path = '/code/app') {
  render(
    <ConfirmProvider>
      <ForgeProjectTab repoPath={path} />
    </ConfirmProvider>,
  );
}

describe('settings changes', () => {
  const form = { description: 'An app', homepage: 'https://app.example', topics: 'cli, git', defaultBranch: 'main' };
  it.each([
    ['nothing changed', {}, {}],
    ['description cleared', { description: '' }, { description: '' }],
    ['topics emptied', { topics: '  ' }, { topics: [] }],
    ['topics by spaces and commas', { topics: 'cli git,  tui' }, { topics: ['cli', 'git', 'tui'] }],
    ['default branch blank', { defaultBranch: ' ' }, {}],
    ['default branch renamed', { defaultBranch: ' trunk ' }, { default_branch: 'trunk' }],
  ])('%s', (_name, edit, sent) => {
    expect(settingsChanges('/r', meta, { ...form, ...edit })).toEqual({ repo_path: '/r', ...sent });
  });
});

describe('forge project tab', () => {
  it('shows the origin’s forms with the advice, and switches to SSH after a yes', async () => {
    mount();
    expect(await screen.findByText('git@github.com:team/app.git')).toBeTruthy();
    expect((await screen.findByText(/ssh-agent has a key loaded/)).textContent).toMatch(/^SSH recommended\./);
    expect(screen.queryByRole('button', { name: 'Use HTTPS' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Use SSH' }));
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(native.callsOf('origin_url_scheme_apply')).toHaveLength(0);
    await userEvent.click(screen.getByRole('button', { name: 'Use SSH' }));
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Use SSH' }));
    await waitFor(() =>
      expect(native.callsOf('origin_url_scheme_apply')).toEqual([{ req: { repo_path: '/code/app', new_url: 'git@github.com:team/app.git' } }]),
    );
    expect(await screen.findByText('origin now uses SSH: git@github.com:team/app.git (was https://github.com/team/app.git).')).toBeTruthy();
    // Every view of the repository hears of the new remote.
    await waitFor(() => expect(changed).toContain('/code/app'));
    await waitFor(() => expect(native.callsOf('origin_url_scheme_get')).toHaveLength(2));
  });

  it('says what to do when the repository has no origin', async () => {
    native.on('origin_url_scheme_get', () => {
      throw "invalid argument: repo has no 'origin' remote";
    });
    mount();
    expect((await screen.findByText(/repo has no 'origin' remote/)).textContent).toContain('Add a remote named origin');
  });

  it('saves only the changed settings and shows what the forge holds afterwards', async () => {
    mount();
    const form = await screen.findByRole('form', { name: 'Project settings' });
    expect(within(form).getByText('private')).toBeTruthy();
    const save = within(form).getByRole('button', { name: 'Save on the forge' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    const topics = within(form).getByLabelText('Topics');
    await userEvent.clear(topics);
    await userEvent.type(topics, 'git, desktop');
    await userEvent.click(save);
    await waitFor(() =>
      expect(native.callsOf('forge_repo_settings_save')).toEqual([{ req: { repo_path: '/code/app', topics: ['git', 'desktop'] } }]),
    );
    expect(await within(form).findByText('Saved.')).toBeTruthy();
    expect((within(form).getByLabelText('Topics') as HTMLInputElement).value).toBe('git, desktop');
  });

  it('keeps the GitLab homepage out of the save', async () => {
    native.answer({ forge_for_repo: { kind: 'git_lab', host: 'gitlab.test', base_url: 'https://gitlab.test', project_path: 'g/app', web_url: '' } });
    mount();
    const form = await screen.findByRole('form', { name: 'Project settings' });
    await waitFor(() => expect((within(form).getByLabelText('Homepage') as HTMLInputElement).disabled).toBe(true));
    await userEvent.type(within(form).getByLabelText('Description'), '!');
    await userEvent.click(within(form).getByRole('button', { name: 'Save on the forge' }));
    await waitFor(() => expect(native.callsOf('forge_repo_settings_save')).toEqual([{ req: { repo_path: '/code/app', description: 'An app!' } }]));
  });

  it('points to the accounts when the forge cannot be reached for lack of a token', async () => {
    native.on('multiforge_repo_metadata_get', () => {
      throw 'no GitHub token configured';
    });
    mount();
    expect((await screen.findByText(/no GitHub token configured/)).textContent).toContain('Add an account for this host in Settings → Forge accounts.');
  });

  it('leaves the settings out where the build lacks them, keeping the origin and the templates', async () => {
    native.on('multiforge_repo_metadata_get', () => {
      throw 'Command multiforge_repo_metadata_get is not available in this build yet';
    });
    mount();
    expect(await screen.findByText('git@github.com:team/app.git')).toBeTruthy();
    await screen.findByRole('option', { name: 'Minimal — Generic' });
    await waitFor(() => expect(native.callsOf('multiforge_repo_metadata_get')).toHaveLength(1));
    expect(screen.queryByRole('heading', { name: 'Project on the forge' })).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('renders a template, lets it be edited, and writes it only over an existing file when asked', async () => {
    let exists = true;
    native.on('multiforge_template_write', (a) => {
      const req = a.req as { overwrite: boolean; filename: string; repo_path: string };
      if (exists && !req.overwrite) throw `invalid argument: ${req.filename} already exists in this project. Tick Overwrite to replace it, or keep the current file.`;
      exists = true;
      return `${req.repo_path}/${req.filename}`;
    });
    mount('/code/quill/');
    await screen.findByRole('option', { name: 'Minimal — Generic' });
    await userEvent.type(screen.getByLabelText('Copyright holder'), 'Ann');
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await waitFor(() => expect(native.callsOf('multiforge_template_readme_get')).toEqual([{ req: { id: 'minimal', project: 'quill', holder: 'Ann' } }]));
    const text = (await screen.findByLabelText('README.md (you can edit it before writing)')) as HTMLTextAreaElement;
    expect(text.value).toBe('# quill\n\nCopyright (c) Ann.\n');
    await userEvent.type(text, 'More.');
    await userEvent.click(screen.getByRole('button', { name: 'Write README.md' }));
    expect((await screen.findByText(/already exists in this project/)).textContent).toContain('Tick Overwrite');
    await userEvent.click(screen.getByRole('checkbox', { name: 'Overwrite' }));
    await userEvent.click(screen.getByRole('button', { name: 'Write README.md' }));
    expect(await screen.findByText('/code/quill//README.md was written.')).toBeTruthy();
    expect(native.callsOf('multiforge_template_write')[1]).toEqual({
      req: { repo_path: '/code/quill/', filename: 'README.md', body: '# quill\n\nCopyright (c) Ann.\nMore.', overwrite: true },
    });

    await userEvent.selectOptions(screen.getByLabelText('File'), 'license');
    await screen.findByRole('option', { name: 'MIT License — Permissive' });
    await userEvent.type(screen.getByLabelText('Year (optional)'), '19x99');
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await waitFor(() => expect(native.callsOf('multiforge_template_license_get')).toEqual([{ req: { id: 'mit', holder: 'Ann', year: 1999 } }]));
    expect(await screen.findByLabelText('LICENSE (you can edit it before writing)')).toBeTruthy();
  });
});
