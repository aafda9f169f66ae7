import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, ForgeAccountHealth, StartupChecks } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import Shell from '../shell/Shell';
import { SetupWizard } from './SetupWizard';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
vi.mock('../repo/RepoView', () => ({ default: () => <p>repository view</p> }));
vi.mock('../settings/SettingsView', () => ({ default: () => <p>settings view</p> }));

const git: StartupChecks = { git_version: 'git version 2.39.5', identity_name: 'Ada Lovelace', identity_email: 'ada@example.com', credential_helper: null };
const noAnswers = { roots: [], identity_name: null, identity_email: null, providers: [], enable_ai: false, mode: 'default' };

let config: AppConfig;

function baseConfig(over: Partial<AppConfig> = {}): AppConfig {
  return {
    roots: [],
    extra_paths: [],
    max_depth: 4,
    refresh_interval_secs: 0,
    auto_fetch: false,
    auto_fetch_interval_secs: 0,
    theme: 'dark',
    gitlab_hosts: [],
    first_run_dismissed: false,
    forge_hosts: [],
    themes: null,
    telemetry_enabled: true,
    telemetry_installation_id: null,
    ...over,
  } as AppConfig;
}

const account = (provider: string, username: string, host: string): ForgeAccountHealth =>
  ({
    account: { id: `${provider}-${username}`, provider, host, username, label: username, note: null, expires_at: null, oauth: false },
    token_present: true,
    is_active_for_host: true,
    days_until_expiry: null,
    repo_override_count: 0,
  }) as ForgeAccountHealth;

beforeEach(() => {
  native.reset();
  config = baseConfig();
  native.answer({
    load_config: () => config,
    save_config: ({ cfg }: Record<string, unknown>) => {
      config = cfg as AppConfig;
      return null;
    },
    dismiss_first_run: () => (config = { ...config, first_run_dismissed: true }),
    discover_repos: ({ roots }: Record<string, unknown>) =>
      (roots as string[]).flatMap((r) => ['one', 'two'].map((n) => ({ path: `${r}/${n}`, name: `${r.split('/').pop()}-${n}`, parent: r }))),
    onboarding_wizard_get: noAnswers,
    onboarding_wizard_submit: ({ req }: Record<string, unknown>) => ({ wizard_complete: true, wizard_answers: req }),
    startup_checks: git,
    skill_mode_current: 'default',
    git_global_identity_set: null,
    forge_account_list_with_health: [],
    ai_default_provider_get: null,
    ai_active_provider_resolve: null,
    ai_providers_list: [],
    'plugin:path|resolve_directory': '/home/ada',
  });
});

function mount(children: React.ReactNode) {
  render(
    <AppProvider>
      <ConfirmProvider>
        <ReposProvider>{children}</ReposProvider>
      </ConfirmProvider>
    </AppProvider>,
  );
}

const wizard = () => screen.findByRole('region', { name: 'Set up Quillmoor' });
const value = (label: string) => (screen.getByLabelText(label) as HTMLInputElement).value;

async function addFolder(text: string) {
  await userEvent.type(screen.getByLabelText('Folder to search'), text);
  await userEvent.click(within(screen.getByRole('group', { name: 'Folders with repositories' })).getByRole('button', { name: 'Add' }));
}

describe('first start', () => {
  it('is a screen of its own; Finish applies the answers, ends the first run and the list shows the repositories found', async () => {
    mount(<Shell />);
    await wizard();
    // The page's one first-level heading, as the screen stands alone.
    expect(screen.getByRole('heading', { level: 1, name: 'Set up Quillmoor' })).toBeTruthy();
    // Nothing of the views is there meanwhile.
    expect(screen.queryByRole('navigation', { name: 'Main' })).toBeNull();
    expect(screen.queryByText('No folders to search yet')).toBeNull();
    // Git's identity fills the fields when nothing else was answered.
    await waitFor(() => expect(value('Your name')).toBe('Ada Lovelace'));
    expect(value('Your email')).toBe('ada@example.com');
    expect(screen.getAllByText("From Git's global settings.")).toHaveLength(2);

    await addFolder('/src/work');
    await addFolder('~/code');
    await userEvent.clear(screen.getByLabelText('Your email'));
    await userEvent.type(screen.getByLabelText('Your email'), 'ada@work.example');
    expect(screen.getAllByText("From Git's global settings.")).toHaveLength(1);
    await userEvent.selectOptions(screen.getByLabelText('Experience mode'), 'beginner');
    await userEvent.click(screen.getByRole('button', { name: 'Finish setup' }));

    expect(await screen.findByText('work-one')).toBeTruthy();
    expect(screen.getByText('code-two')).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'Set up Quillmoor' })).toBeNull();
    expect(screen.getByRole('navigation', { name: 'Main' })).toBeTruthy();
    expect(native.callsOf('git_global_identity_set')).toEqual([{ name: 'Ada Lovelace', email: 'ada@work.example' }]);
    expect(config.roots).toEqual(['/src/work', '/home/ada/code']);
    expect(config.first_run_dismissed).toBe(true);
    expect(native.callsOf('discover_repos').at(-1)).toMatchObject({ roots: ['/src/work', '/home/ada/code'] });
    expect(native.callsOf('onboarding_wizard_submit')).toEqual([
      {
        req: {
          roots: ['/src/work', '/home/ada/code'],
          identity_name: 'Ada Lovelace',
          identity_email: 'ada@work.example',
          providers: [],
          enable_ai: false,
          mode: 'beginner',
        },
      },
    ]);
  });

  it('Skip ends the first run and applies nothing', async () => {
    mount(<Shell />);
    await wizard();
    await addFolder('/src/work');
    await userEvent.click(screen.getByRole('button', { name: 'Skip for now' }));
    expect(await screen.findByText('No folders to search yet')).toBeTruthy();
    expect(native.callsOf('dismiss_first_run')).toHaveLength(1);
    for (const cmd of ['save_config', 'git_global_identity_set', 'onboarding_wizard_submit']) expect(native.callsOf(cmd)).toEqual([]);
  });

  it('a refused identity stops Finish before anything else changes, under its fields; fixed, Finish goes through', async () => {
    native.answer({ startup_checks: { ...git, identity_name: null, identity_email: null } });
    native.on('git_global_identity_set', ({ email }) => {
      if (!String(email).includes('@')) throw 'invalid argument: An email address needs an @.';
      return null;
    });
    mount(<Shell />);
    await wizard();
    await addFolder('/src/work');
    await userEvent.type(screen.getByLabelText('Your name'), 'Ada');
    await userEvent.type(screen.getByLabelText('Your email'), 'ada.example.com');
    await userEvent.click(screen.getByRole('button', { name: 'Finish setup' }));
    const identity = screen.getByRole('group', { name: 'Your identity' });
    expect(await within(identity).findByText('invalid argument: An email address needs an @.')).toBeTruthy();
    expect(screen.getByText('Your name and email were not saved to Git; nothing else was changed.')).toBeTruthy();
    expect(native.callsOf('save_config')).toEqual([]);
    expect(native.callsOf('onboarding_wizard_submit')).toEqual([]);
    expect(native.callsOf('dismiss_first_run')).toEqual([]);

    await userEvent.clear(screen.getByLabelText('Your email'));
    await userEvent.type(screen.getByLabelText('Your email'), 'ada@example.com');
    await userEvent.click(screen.getByRole('button', { name: 'Finish setup' }));
    expect(await screen.findByText('work-one')).toBeTruthy();
    expect(config.roots).toEqual(['/src/work']);
  });
});

describe('setup wizard', () => {
  it('opens on what is set up: searched folders and earlier answers, the mode in force, connected forges and the AI provider', async () => {
    config = baseConfig({ roots: ['/code'], first_run_dismissed: true });
    native.answer({
      onboarding_wizard_get: { ...noAnswers, roots: ['/code', '/old'], identity_name: 'Ada L.', providers: ['gitlab'], enable_ai: true, mode: 'beginner' },
      skill_mode_current: 'pro',
      forge_account_list_with_health: [account('github', 'ada', 'github.com')],
      ai_default_provider_get: 'anthropic',
      ai_provider_model_get: 'claude-x',
      ai_providers_list: [{ id: 'anthropic', display: 'Anthropic', accepts_vault_key: true, has_global_key: true }],
    });
    mount(<SetupWizard onDone={() => undefined} />);
    await wizard();
    const folders = screen.getByRole('list', { name: 'Folders to search' });
    expect(within(folders).getAllByRole('listitem').map((li) => li.textContent?.replace('Remove', ''))).toEqual(['/code', '/old']);
    // The answer given before wins over Git's; the address Git knows fills the empty one.
    expect(value('Your name')).toBe('Ada L.');
    expect(value('Your email')).toBe('ada@example.com');
    expect(screen.getAllByText("From Git's global settings.")).toHaveLength(1);
    expect(value('Experience mode')).toBe('pro');
    const forges = screen.getByRole('group', { name: 'Forges' });
    expect(within(forges).getByText('Connected: ada on github.com')).toBeTruthy();
    expect((within(forges).getByRole('checkbox', { name: 'GitLab' }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole('checkbox', { name: 'Use AI assistance' }) as HTMLInputElement).checked).toBe(true);
    expect((await screen.findByLabelText('AI provider in use')).textContent).toContain('ask Anthropic (claude-x): your preferred provider');
  });

  it.each([
    ['the identity Git has', 'Ada Lovelace', 'ada@example.com'],
    ['no identity at all', '', ''],
  ])('writes nothing to Git for %s', async (_case, name, email) => {
    config = baseConfig({ first_run_dismissed: true });
    const done = vi.fn();
    mount(<SetupWizard onDone={done} />);
    await wizard();
    await waitFor(() => expect(value('Your name')).toBe('Ada Lovelace'));
    await userEvent.clear(screen.getByLabelText('Your name'));
    await userEvent.clear(screen.getByLabelText('Your email'));
    if (name) await userEvent.type(screen.getByLabelText('Your name'), name);
    if (email) await userEvent.type(screen.getByLabelText('Your email'), email);
    await userEvent.click(screen.getByRole('button', { name: 'Finish setup' }));
    await waitFor(() => expect(done).toHaveBeenCalled());
    expect(native.callsOf('git_global_identity_set')).toEqual([]);
    // Folders left as they are are not written either.
    expect(native.callsOf('save_config')).toEqual([]);
    expect(native.callsOf('onboarding_wizard_submit')[0].req).toMatchObject({ identity_name: name || null, identity_email: email || null });
  });

  it('refuses a folder that is not a full path or is listed already, and saves a removal', async () => {
    config = baseConfig({ roots: ['/code', '/misc'], first_run_dismissed: true });
    mount(<SetupWizard onDone={() => undefined} />);
    await wizard();
    await addFolder('code');
    expect(screen.getByText('Give a full folder path, starting with "/" or "~".')).toBeTruthy();
    await userEvent.clear(screen.getByLabelText('Folder to search'));
    await addFolder('/code/');
    expect(screen.getByText('/code is in the list already.')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Remove /misc' }));
    await userEvent.click(screen.getByRole('button', { name: 'Finish setup' }));
    await waitFor(() => expect(config.roots).toEqual(['/code']));
  });

  it('connects a chosen forge in place, on its public host', async () => {
    config = baseConfig({ first_run_dismissed: true });
    let accounts: ForgeAccountHealth[] = [];
    native.on('forge_account_list_with_health', () => accounts);
    native.on('multiforge_account_upsert', ({ req }) => {
      const { account: a } = req as { account: { username: string; host: string } };
      accounts = [account('github', a.username, a.host)];
      return { accounts: [] };
    });
    mount(<SetupWizard onDone={() => undefined} />);
    await wizard();
    const forges = screen.getByRole('group', { name: 'Forges' });
    expect(within(forges).queryByRole('button', { name: 'Connect GitHub…' })).toBeNull();
    await userEvent.click(within(forges).getByRole('checkbox', { name: 'GitHub' }));
    await userEvent.click(within(forges).getByRole('button', { name: 'Connect GitHub…' }));
    const form = screen.getByRole('form', { name: 'Connect GitHub' });
    expect((within(form).getByLabelText('Host') as HTMLInputElement).value).toBe('github.com');
    await userEvent.type(within(form).getByLabelText('Username'), 'ada');
    await userEvent.type(within(form).getByLabelText('Access token'), 'ghp_secret');
    await userEvent.click(within(form).getByRole('button', { name: 'Add account' }));
    expect(await within(forges).findByText('Connected: ada on github.com')).toBeTruthy();
    expect(native.callsOf('multiforge_account_upsert')[0]).toMatchObject({ req: { account: { provider: 'github', host: 'github.com', username: 'ada' }, token: 'ghp_secret' } });
    expect(screen.queryByRole('form', { name: 'Connect GitHub' })).toBeNull();
  });

  it('with AI chosen and no provider ready, stores a key for a provider in place', async () => {
    config = baseConfig({ first_run_dismissed: true });
    let keyed = false;
    native.on('ai_providers_list', () => [
      { id: 'openai', display: 'OpenAI', accepts_vault_key: true, has_global_key: keyed },
      { id: 'anthropic', display: 'Anthropic', accepts_vault_key: true, has_global_key: false },
      { id: 'ollama', display: 'Ollama', accepts_vault_key: false, auto_detected: false },
    ]);
    native.on('ai_active_provider_resolve', () => (keyed ? { provider: 'anthropic', model: 'claude-x', from_default: false, configured_count: 1 } : null));
    native.on('ai_provider_key_set', () => {
      keyed = true;
      return null;
    });
    mount(<SetupWizard onDone={() => undefined} />);
    await wizard();
    const status = await screen.findByLabelText('AI provider in use');
    await waitFor(() => expect(status.textContent).toContain('No AI provider is ready yet'));
    expect(screen.queryByLabelText('Provider for the key')).toBeNull();
    await userEvent.click(screen.getByRole('checkbox', { name: 'Use AI assistance' }));
    await userEvent.selectOptions(screen.getByLabelText('Provider for the key'), 'anthropic');
    await userEvent.type(screen.getByLabelText('API key for Anthropic'), 'sk-secret');
    await userEvent.click(screen.getByRole('button', { name: 'Save key' }));
    await waitFor(() => expect(status.textContent).toContain('ask Anthropic (claude-x)'));
    expect(native.callsOf('ai_provider_key_set')).toEqual([{ provider: 'anthropic', repo: null, key: 'sk-secret' }]);
    expect(screen.queryByLabelText('Provider for the key')).toBeNull();
  });

  it('shows what it could not read, and still records the answers', async () => {
    config = baseConfig({ first_run_dismissed: true });
    native.on('onboarding_wizard_get', () => {
      throw 'toml parse error: expected `=`';
    });
    const done = vi.fn();
    mount(<SetupWizard onDone={done} />);
    await wizard();
    expect(screen.getByText('toml parse error: expected `=`')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Finish setup' }));
    await waitFor(() => expect(done).toHaveBeenCalled());
  });
});
