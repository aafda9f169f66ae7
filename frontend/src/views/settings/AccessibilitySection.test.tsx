import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { A11yFeedbackPrefs, A11yPrefs } from '../../api/access';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import SettingsView from './SettingsView';
import { resetTextSizeForTests } from '../../lib/textSize';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const defaults: A11yPrefs = {
  reduced_motion: 'auto',
  announcer_enabled: true,
  default_politeness: 'polite',
  focus_ring_always_visible: false,
  high_visibility_focus: false,
};
const feedbackDefaults: A11yFeedbackPrefs = {
  sound_effects: false,
  haptic_feedback: false,
  closed_captions: true,
  rtl: false,
  rtl_locales: ['ar', 'he', 'fa', 'ur'],
};
const config = { roots: [], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [], first_run_dismissed: true };

let prefs: A11yPrefs;
let feedback: A11yFeedbackPrefs;

function mount(section: string, extra?: React.ReactNode) {
  render(
    <AppProvider>
      <ConfirmProvider>
        <ReposProvider>
          {extra}
          <SettingsView section={section} />
        </ReposProvider>
      </ConfirmProvider>
    </AppProvider>,
  );
}

beforeEach(() => {
  native.reset();
  prefs = { ...defaults };
  feedback = { ...feedbackDefaults };
  const root = document.documentElement;
  root.removeAttribute('data-reduced-motion');
  root.removeAttribute('dir');
  native.answer({ load_config: config, discover_repos: [], repo_status: null, skill_mode_current: 'default' });
  native.on('a11y_get_prefs', () => prefs);
  native.on('a11y_prefs_get', () => feedback);
  native.on('a11y_set_reduced_motion', (a) => (prefs = { ...prefs, reduced_motion: a.mode as string }));
  native.on('a11y_set_announcer_enabled', (a) => (prefs = { ...prefs, announcer_enabled: a.enabled as boolean }));
  native.on('a11y_set_default_politeness', (a) => {
    if (a.politeness !== 'polite' && a.politeness !== 'assertive')
      throw `politeness must be polite or assertive, got: ${a.politeness}`;
    return (prefs = { ...prefs, default_politeness: a.politeness as string });
  });
  native.on('a11y_set_high_visibility_focus', (a) => (prefs = { ...prefs, high_visibility_focus: a.enabled as boolean }));
  native.on('a11y_reset_to_defaults', () => ({ schema_version: 1, sidebar: {}, prefs: (prefs = { ...defaults }) }));
  native.on('rtl_set', (a) => (feedback = { ...feedback, rtl: a.enabled as boolean }));
  native.on('cheatsheet_get', () => ({
    sections: [{ title: 'Daily moves', entries: [{ label: 'Check what changed', command: 'git status', explainer: 'Lists files.' }] }],
  }));
  native.on('shortcut_bindings_list', () => [
    { keys: 'Mod + K', label: 'Open the command palette', category: 'Navigation', context: 'Anywhere', advanced: false },
  ]);
  native.on('voice_intents', () => [{ id: 'push', phrases: ['push', 'push it'], label: 'Push current branch', command: 'qvx:repo:push' }]);
  native.on('onboarding_wizard_get', () => ({ roots: [], providers: [], enable_ai: false, mode: 'default' }));
  resetTextSizeForTests();
});

describe('accessibility', () => {
  it('applies the stored preferences at start and each change at once', async () => {
    prefs = { ...defaults, reduced_motion: 'on', high_visibility_focus: true };
    feedback = { ...feedbackDefaults, rtl: true };
    mount('accessibility');
    const root = document.documentElement;
    await waitFor(() => expect(root.getAttribute('data-reduced-motion')).toBe('on'));
    expect(root.getAttribute('dir')).toBe('rtl');
    expect(root.classList.contains('qm-focus-high')).toBe(true);

    const motion = await screen.findByLabelText('Reduced motion');
    await userEvent.selectOptions(motion, 'off');
    await waitFor(() => expect(root.getAttribute('data-reduced-motion')).toBe('off'));
    expect(native.callsOf('a11y_set_reduced_motion')).toEqual([{ mode: 'off' }]);

    await userEvent.click(screen.getByRole('switch', { name: 'Right-to-left layout' }));
    await waitFor(() => expect(root.getAttribute('dir')).toBe('ltr'));
    expect(screen.getByText(/Closed captions: on · Haptic feedback: off/)).toBeTruthy();

    await userEvent.click(screen.getByRole('button', { name: 'Reset' }));
    await waitFor(() => expect(root.classList.contains('qm-focus-high')).toBe(false));
    expect((screen.getByLabelText('Reduced motion') as HTMLSelectElement).value).toBe('auto');
  });

  it('applies the stored text size to the whole page at start, and a new one at once', async () => {
    let saved = { ...config, themes: { theme: 'dark', density: 'cozy', font_scale: 150, reduced_motion: 'auto', dyslexia_font: false, color_blind_palette: 'off', layout_preset: 'default', locale: 'de', timezone: '', custom_shortcuts: {} } };
    native.on('load_config', () => saved);
    native.on('save_config', ({ cfg }) => {
      saved = cfg as typeof saved;
      return null;
    });
    native.answer({ 'plugin:webview|set_webview_zoom': null });
    mount('accessibility');
    await waitFor(() => expect(native.callsOf('plugin:webview|set_webview_zoom')).toEqual([{ value: 1.5 }]));
    const size = (await screen.findByLabelText('Text size')) as HTMLSelectElement;
    expect(size.value).toBe('150');
    await userEvent.selectOptions(size, '110');
    await waitFor(() => expect(native.callsOf('plugin:webview|set_webview_zoom').at(-1)).toEqual({ value: 1.1 }));
    // Only the size changes; the other appearance settings keep what was stored.
    expect(saved.themes).toMatchObject({ font_scale: 110, locale: 'de' });
    expect(size.value).toBe('110');
  });

  it('text size: starts a first settings file with the other defaults, and a refusal keeps the page as it was', async () => {
    native.answer({ 'plugin:webview|set_webview_zoom': null });
    native.on('save_config', () => {
      throw 'io error: Read-only file system (os error 30)';
    });
    mount('accessibility');
    await userEvent.selectOptions(await screen.findByLabelText('Text size'), '125');
    expect(await screen.findByText('io error: Read-only file system (os error 30) The text size was not changed.')).toBeTruthy();
    expect(native.callsOf('save_config')[0].cfg).toMatchObject({ themes: { font_scale: 125, density: 'cozy', locale: 'en', theme: 'dark' } });
    expect(native.callsOf('plugin:webview|set_webview_zoom')).toEqual([]);
    expect((screen.getByLabelText('Text size') as HTMLSelectElement).value).toBe('100');
  });

  it('makes the live regions silent with the announcer off and shows a refusal', async () => {
    mount('accessibility');
    const region = document.createElement('div');
    region.setAttribute('aria-live', 'polite');
    document.body.appendChild(region);
    await userEvent.selectOptions(await screen.findByLabelText('Announcement politeness'), 'assertive');
    await waitFor(() => expect(region.getAttribute('aria-live')).toBe('assertive'));
    await userEvent.click(screen.getByRole('switch', { name: 'Screen reader announcer' }));
    await waitFor(() => expect(region.getAttribute('aria-live')).toBe('off'));
    // A region added later takes the current politeness too.
    const later = document.createElement('span');
    later.setAttribute('aria-live', 'polite');
    await act(async () => {
      document.body.appendChild(later);
      await Promise.resolve();
    });
    await waitFor(() => expect(later.getAttribute('aria-live')).toBe('off'));
    region.remove();
    later.remove();

    native.on('a11y_set_reduced_motion', () => {
      throw 'reduced_motion must be auto / on / off, got: x';
    });
    await userEvent.selectOptions(screen.getByLabelText('Reduced motion'), 'on');
    expect(await screen.findByText('reduced_motion must be auto / on / off, got: x')).toBeTruthy();
  });
});

describe('custom themes', () => {
  it('saves, previews as text, sets active onto the root and imports a bundle', async () => {
    let store: { themes: Record<string, unknown>[]; active_id: string | null } = { themes: [], active_id: null };
    native.on('custom_theme_list', () => store);
    native.on('account_profile_list', () => ({ profiles: {} }));
    native.on('custom_theme_preview', () => ':root {\n  --accent: teal;\n}\n');
    native.on('custom_theme_save', (a) => {
      store = { ...store, themes: [...store.themes, a.theme as Record<string, unknown>] };
      return a.theme;
    });
    native.on('custom_theme_set_active', (a) => (store = { ...store, active_id: a.id as string | null }));
    native.on('custom_theme_import_json', () => {
      throw "invalid argument: variable key 'bg' must start with '--'";
    });
    mount('appearance');
    expect(await screen.findByText('No custom themes yet.')).toBeTruthy();
    await userEvent.type(screen.getByLabelText('Theme id'), 'sea');
    await userEvent.type(screen.getByLabelText('Theme name'), 'Sea');
    await userEvent.clear(screen.getByLabelText('Variables'));
    await userEvent.type(screen.getByLabelText('Variables'), '--accent: teal');
    await userEvent.click(screen.getByRole('button', { name: 'Preview' }));
    expect((await screen.findByLabelText('Theme preview')).textContent).toBe(':root {\n  --accent: teal;\n}\n');
    await userEvent.click(screen.getByRole('button', { name: 'Save theme' }));
    expect(native.callsOf('custom_theme_save')[0].theme).toMatchObject({ id: 'sea', name: 'Sea', variables: { '--accent': 'teal' } });
    await userEvent.click(await screen.findByRole('button', { name: 'Set active' }));
    await waitFor(() => expect(document.documentElement.style.getPropertyValue('--accent')).toBe('teal'));
    await userEvent.click(screen.getByRole('button', { name: 'Stop using' }));
    await waitFor(() => expect(document.documentElement.style.getPropertyValue('--accent')).toBe(''));

    await userEvent.type(screen.getByLabelText('Theme bundle'), 'x');
    await userEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect(await screen.findByText("invalid argument: variable key 'bg' must start with '--'")).toBeTruthy();
  });
});

describe('account profiles', () => {
  it('sets a profile whole, lists it and removes it, showing a refusal', async () => {
    native.on('custom_theme_list', () => ({ themes: [], active_id: null }));
    let profiles: Record<string, unknown> = {};
    native.on('account_profile_list', () => ({ profiles }));
    native.on('account_profile_set', (a) => {
      const p = a.profile as { account_id: string };
      if (!p.account_id.trim()) throw 'invalid argument: account_id is empty';
      profiles = { ...profiles, [p.account_id]: p };
      return p;
    });
    native.on('account_profile_remove', (a) => {
      const { [a.accountId as string]: _gone, ...rest } = profiles;
      profiles = rest;
      return null;
    });
    mount('appearance');
    expect(await screen.findByText('No account profiles yet.')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Save profile' }));
    expect(await screen.findByText('invalid argument: account_id is empty')).toBeTruthy();

    await userEvent.type(screen.getByLabelText('Account'), 'ada@work');
    await userEvent.type(screen.getByLabelText('Locale'), 'de-DE');
    await userEvent.type(screen.getByLabelText('Font scale'), '120');
    await userEvent.click(screen.getByRole('button', { name: 'Save profile' }));
    expect(await screen.findByText('120% · de-DE')).toBeTruthy();
    expect(native.callsOf('account_profile_set')[1].profile).toEqual({
      account_id: 'ada@work',
      theme: null,
      density: null,
      font_scale: 120,
      color_blind_palette: null,
      layout_preset: null,
      locale: 'de-DE',
      timezone: null,
    });
    await userEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(await screen.findByText('No account profiles yet.')).toBeTruthy();
    expect(native.callsOf('account_profile_remove')).toEqual([{ accountId: 'ada@work' }]);
  });
});

describe('onboarding', () => {
  it('sets the experience mode and runs the wizard again', async () => {
    let current = 'default';
    native.on('experience_mode_set', (a) => {
      current = a.mode as string;
      return { mode: current, beginner: current === 'beginner', pro: current === 'pro' };
    });
    native.on('skill_mode_current', () => current);
    native.on('onboarding_wizard_submit', () => ({ wizard_complete: true }));
    native.answer({
      startup_checks: { git_version: 'git version 2.39.5', identity_name: null, identity_email: null, credential_helper: null },
      git_global_identity_set: null,
      save_config: null,
      forge_account_list_with_health: [],
      ai_default_provider_get: null,
      ai_active_provider_resolve: null,
      ai_providers_list: [],
    });
    mount('onboarding');
    const mode = await screen.findByLabelText('Experience mode');
    expect(await screen.findByText('git status')).toBeTruthy();
    expect(screen.getByText('Open the command palette')).toBeTruthy();
    expect(screen.getByText('Push current branch')).toBeTruthy();
    await userEvent.selectOptions(mode, 'pro');
    await waitFor(() => expect((screen.getByLabelText('Experience mode') as HTMLSelectElement).value).toBe('pro'));

    await userEvent.click(screen.getByRole('button', { name: 'Run the setup wizard' }));
    const wizard = await screen.findByRole('region', { name: 'Set up Quillmoor' });
    // The mode in force is where the wizard starts.
    expect((within(wizard).getByLabelText('Experience mode') as HTMLSelectElement).value).toBe('pro');
    await userEvent.type(within(wizard).getByLabelText('Folder to search'), '/src');
    await userEvent.click(within(wizard).getByRole('button', { name: 'Add' }));
    await userEvent.type(within(wizard).getByLabelText('Your name'), 'Ada');
    await userEvent.type(within(wizard).getByLabelText('Your email'), 'ada@example.com');
    await userEvent.click(within(wizard).getByRole('button', { name: 'Finish setup' }));
    expect((await screen.findByText('The setup was applied.')).getAttribute('role')).toBe('status');
    expect(screen.queryByRole('region', { name: 'Set up Quillmoor' })).toBeNull();
    expect(native.callsOf('git_global_identity_set')).toEqual([{ name: 'Ada', email: 'ada@example.com' }]);
    expect(native.callsOf('save_config').at(-1)?.cfg).toMatchObject({ roots: ['/src'] });
    expect(native.callsOf('onboarding_wizard_submit')[0].req).toEqual({
      roots: ['/src'],
      identity_name: 'Ada',
      identity_email: 'ada@example.com',
      providers: [],
      enable_ai: false,
      mode: 'pro',
    });
  });

  it('finds the suspects of a repository, and shows the walk\'s refusal', async () => {
    native.on('what_broke_summary', (a) => {
      if (a.repo !== '/code/app') throw 'repo not found at /nope';
      return {
        repo: a.repo,
        headline: 'Likely starting points: abc1234.',
        bullet_points: ['Scanned the last 3 commits on main.', 'Working tree is clean.'],
        suspect_commits: [{ short_oid: 'abc1234', summary: 'Revert x', author: 'Ada', timestamp: 1700000000, reason: 'Revert commit: an earlier change was undone here.' }],
        status_dirty: false,
        branch: 'main',
        generated_at: 1700000100,
      };
    });
    mount('onboarding');
    await userEvent.type(await screen.findByLabelText('Repository'), '/nope');
    await userEvent.click(screen.getByRole('button', { name: 'Find suspects' }));
    expect(await screen.findByText('repo not found at /nope')).toBeTruthy();
    await userEvent.clear(screen.getByLabelText('Repository'));
    await userEvent.type(screen.getByLabelText('Repository'), '/code/app');
    await userEvent.click(screen.getByRole('button', { name: 'Find suspects' }));
    expect(await screen.findByText('Likely starting points: abc1234.')).toBeTruthy();
    expect(screen.getByText(/Revert commit: an earlier change was undone here./)).toBeTruthy();
    expect(native.callsOf('what_broke_summary')[1]).toEqual({ repo: '/code/app', limit: 10 });
  });

  it('reads a command line back with its concepts, each with its explainer', async () => {
    native.on('tutor_command_explain', (a) => ({
      command: (a.command as string).trim(),
      plain_english: 'Sends your local commits to the remote (origin) branch.',
      safe_to_run: false,
      destructive: true,
      citations: [{ id: 'force-push', topic: 'force push', headline: 'Overwriting remote history. Dangerous.' }],
      mode_hint: 'Destructive: tutor will require a confirm step before this runs.',
    }));
    native.on('inline_explainer_get', (a) =>
      a.key === 'force-push'
        ? { key: 'force-push', topic: 'force push', plain_english: 'A normal push refuses…', cli_equivalent: null, destructive: false }
        : null,
    );
    mount('onboarding');
    await userEvent.type(await screen.findByLabelText('Git command'), 'git push --force');
    await userEvent.click(screen.getByRole('button', { name: 'Explain' }));
    expect(await screen.findByText('Destructive: tutor will require a confirm step before this runs.')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Explain force push' }));
    expect((await screen.findByRole('note')).textContent).toContain('A normal push refuses…');
    expect(native.callsOf('inline_explainer_get')).toEqual([{ key: 'force-push' }]);
  });
});
