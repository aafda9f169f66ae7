import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { IntegrationSettings, ProviderDescriptor } from '../../api/integrationProviders';
import { native } from '../../test/fakeNative';
import IntegrationsPage from './IntegrationsPage';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const empty = (): IntegrationSettings => ({
  knowledge_enabled: {},
  secrets_provider_locators: {},
  observability_enabled: {},
  deploy_bindings: {},
  registry_cache: {},
});
const descriptor = (id: string, display: string, kind: ProviderDescriptor['kind'], extra: Partial<ProviderDescriptor> = {}) => ({
  id,
  display,
  kind,
  enabled: false,
  installed: null,
  configured_locator: null,
  ...extra,
});

let settings: IntegrationSettings;

beforeEach(() => {
  native.reset();
  settings = empty();
  native.answer({
    integration_settings_load: () => settings,
    integration_deploy_providers: [
      descriptor('vercel', 'Vercel', 'deploy', { enabled: true }),
      descriptor('fly', 'Fly.io', 'deploy', { enabled: true }),
    ],
    integration_deploy_bind: (a: Record<string, unknown>) => {
      const req = a.req as { repo_path: string; provider_id: string; project_locator: string };
      settings = { ...settings, deploy_bindings: { [req.repo_path]: { [req.provider_id]: req.project_locator } } };
      return settings;
    },
    integration_secrets_providers: [
      descriptor('1password', '1Password CLI', 'secrets', { installed: true, enabled: true, configured_locator: 'op://v/i/f' }),
      descriptor('bitwarden', 'Bitwarden CLI', 'secrets', { installed: false }),
    ],
    integration_secrets_set_locator: () => settings,
    integration_knowledge_providers: [
      descriptor('obsidian', 'Obsidian', 'knowledge', { installed: false }),
      descriptor('logseq', 'Logseq', 'knowledge', { installed: true }),
    ],
    integration_knowledge_set_enabled: () => settings,
    integration_observability_providers: [descriptor('sentry', 'Sentry', 'observability', { installed: false })],
    integration_observability_set_enabled: () => settings,
  });
});

describe('the deploy section', () => {
  it('binds the repository and lists deployments with a token that is sent once and kept nowhere', async () => {
    render(<IntegrationsPage part="deploy" />);
    const bind = await screen.findByRole('form', { name: 'Deploy binding' });
    await userEvent.type(within(bind).getByLabelText('Repository'), '/src/web');
    await userEvent.type(within(bind).getByLabelText('Project'), 'prj_1');
    await userEvent.click(within(bind).getByRole('button', { name: 'Bind' }));
    expect(native.callsOf('integration_deploy_bind')).toEqual([
      { req: { repo_path: '/src/web', provider_id: 'vercel', project_locator: 'prj_1' } },
    ]);
    await within(bind).findByText('bound to prj_1');

    native.answer({
      integration_deploy_list: [
        { provider: 'vercel', project: 'web', branch: 'main', commit: 'abcdef123456', state: 'ready', url: 'https://web.vercel.app',
          inspector_url: null, created_at: '1700000000000' },
      ],
    });
    const list = screen.getByRole('form', { name: 'List deployments' });
    await userEvent.type(within(list).getByLabelText('Access token'), 'tok_secret');
    await userEvent.click(within(list).getByRole('button', { name: 'List deployments' }));
    expect(native.callsOf('integration_deploy_list')).toEqual([
      { req: { provider_id: 'vercel', project_locator: 'prj_1', branch: null, token: 'tok_secret' } },
    ]);
    const rows = await within(list).findByRole('list', { name: 'Deployments' });
    expect(within(rows).getByText('ready')).toBeTruthy();
    expect(within(rows).getByText('abcdef12')).toBeTruthy();
    await userEvent.click(within(rows).getByRole('button', { name: 'Open' }));
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: 'https://web.vercel.app' }]);
    expect(native.callsOf('integration_settings_load').some((c) => JSON.stringify(c).includes('tok_secret'))).toBe(false);

    native.on('integration_deploy_list', () => {
      throw 'API rate-limited, retry after 60s';
    });
    await userEvent.click(within(list).getByRole('button', { name: 'List deployments' }));
    expect((await within(list).findByRole('alert')).textContent).toBe('API rate-limited, retry after 60s');
  });
});

describe('the secrets section', () => {
  it('shows which tools run, saves a locator and tests it without showing a secret', async () => {
    render(<IntegrationsPage part="secrets" />);
    const op = await screen.findByRole('form', { name: '1Password CLI' });
    expect(within(op).getByText('installed')).toBeTruthy();
    expect((within(op).getByLabelText('Locator') as HTMLInputElement).value).toBe('op://v/i/f');
    expect(within(screen.getByRole('form', { name: 'Bitwarden CLI' })).getByText('not installed')).toBeTruthy();

    native.answer({ integration_secrets_pull: { resolved: true } });
    await userEvent.click(within(op).getByRole('button', { name: 'Test' }));
    expect(native.callsOf('integration_secrets_pull')).toEqual([{ providerId: '1password', locator: 'op://v/i/f' }]);
    expect((await within(op).findByRole('status')).textContent).toBe('The locator resolves.');

    const bw = screen.getByRole('form', { name: 'Bitwarden CLI' });
    await userEvent.type(within(bw).getByLabelText('Locator'), 'GitHub');
    await userEvent.click(within(bw).getByRole('button', { name: 'Save' }));
    expect(native.callsOf('integration_secrets_set_locator')).toEqual([{ providerId: 'bitwarden', locator: 'GitHub' }]);
    await within(bw).findByText('Saved the locator.');
    native.on('integration_secrets_pull', () => {
      throw "CLI 'bw' not installed or not on PATH";
    });
    await userEvent.click(within(bw).getByRole('button', { name: 'Test' }));
    expect((await within(bw).findByRole('alert')).textContent).toBe("CLI 'bw' not installed or not on PATH");
  });
});

describe('the registries section', () => {
  it('detects the packages and checks each one against its registry', async () => {
    native.answer({
      integration_registry_detect: [
        { ecosystem: 'npm', name: '@acme/widget', local_version: '2.1.0' },
        { ecosystem: 'docker', name: 'web', local_version: null },
      ],
      integration_registry_latest: {
        ecosystem: 'npm', name: '@acme/widget', published_version: '2.2.0', published_at: null,
        web_url: 'https://www.npmjs.com/package/@acme/widget', matches_local: false,
      },
    });
    render(<IntegrationsPage part="registries" />);
    const form = await screen.findByRole('form', { name: 'Detect packages' });
    await userEvent.type(within(form).getByLabelText('Repository'), '/src/web');
    await userEvent.click(within(form).getByRole('button', { name: 'Detect packages' }));
    expect(native.callsOf('integration_registry_detect')).toEqual([{ repoPath: '/src/web' }]);
    const npm = await screen.findByRole('listitem', { name: 'npm @acme/widget' });
    expect(within(npm).getByText('here 2.1.0')).toBeTruthy();
    expect(within(screen.getByRole('listitem', { name: 'docker web' })).getByText('no version here')).toBeTruthy();
    await userEvent.click(within(npm).getByRole('button', { name: 'Check latest' }));
    expect(native.callsOf('integration_registry_latest')).toEqual([
      { req: { ecosystem: 'npm', name: '@acme/widget', local_version: '2.1.0', repo_path: '/src/web' } },
    ]);
    const status = await within(npm).findByRole('status');
    expect(status.textContent).toContain('Latest 2.2.0');
    expect(within(status).getByText('no match')).toBeTruthy();
  });

  it('says when a repository has no manifests', async () => {
    native.answer({ integration_registry_detect: [] });
    render(<IntegrationsPage part="registries" />);
    const form = await screen.findByRole('form', { name: 'Detect packages' });
    await userEvent.type(within(form).getByLabelText('Repository'), '/src/empty');
    await userEvent.click(within(form).getByRole('button', { name: 'Detect packages' }));
    await screen.findByText('No package manifests in this repository.');
  });
});

describe('the knowledge and observability sections', () => {
  it('switches a note tool on and exports a note, showing where it went or why not', async () => {
    render(<IntegrationsPage part="knowledge" />);
    await userEvent.click(await screen.findByRole('switch', { name: 'Logseq' }));
    expect(native.callsOf('integration_knowledge_set_enabled')).toEqual([{ providerId: 'logseq', enabled: true }]);
    await waitFor(() => expect(screen.getByRole('switch', { name: 'Logseq' }).getAttribute('aria-checked')).toBe('true'));
    expect(screen.getByText('not set up')).toBeTruthy();

    native.answer({ integration_knowledge_export: { destination: '/g/pages/qvx-web-plan.md', bytes: 13, subject: 'repo:web page:qvx-web-plan' } });
    const form = screen.getByRole('form', { name: 'Export a note' });
    await userEvent.selectOptions(within(form).getByLabelText('Tool'), 'logseq');
    await userEvent.type(within(form).getByLabelText('Repository'), '/src/web');
    await userEvent.type(within(form).getByLabelText('Title'), 'Plan');
    await userEvent.type(within(form).getByLabelText('Note (Markdown)'), 'x');
    await userEvent.click(within(form).getByRole('button', { name: 'Export' }));
    expect(native.callsOf('integration_knowledge_export')).toEqual([
      { req: { provider_id: 'logseq', repo_path: '/src/web', title: 'Plan', body_md: 'x' } },
    ]);
    expect((await within(form).findByRole('status')).textContent).toBe(
      'Wrote /g/pages/qvx-web-plan.md (13 bytes, repo:web page:qvx-web-plan).',
    );
    native.on('integration_knowledge_export', () => {
      throw 'missing credential: set QVX_OBSIDIAN_VAULT to your Obsidian vault root (Settings -> Integrations -> Knowledge)';
    });
    await userEvent.click(within(form).getByRole('button', { name: 'Export' }));
    expect((await within(form).findByRole('alert')).textContent).toContain('QVX_OBSIDIAN_VAULT');
  });

  it('builds a deep link and opens it through the shell', async () => {
    native.answer({
      integration_observability_link: { provider: 'sentry', subject: 'release:abc', url: 'https://sentry.io/issues/?query=release%3Aabc', verified: false },
    });
    render(<IntegrationsPage part="observability" />);
    const form = await screen.findByRole('form', { name: 'Build a link' });
    await userEvent.type(within(form).getByLabelText('Subject'), 'abc');
    await userEvent.click(within(form).getByRole('button', { name: 'Build link' }));
    expect(native.callsOf('integration_observability_link')).toEqual([
      { req: { provider_id: 'sentry', repo_remote: '', subject: 'abc' } },
    ]);
    const status = await within(form).findByRole('status');
    expect(status.textContent).toContain('https://sentry.io/issues/?query=release%3Aabc');
    await userEvent.click(within(status).getByRole('button', { name: 'Open' }));
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: 'https://sentry.io/issues/?query=release%3Aabc' }]);
  });
});
