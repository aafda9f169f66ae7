// The accessibility preferences, the display switches, the setup wizard and the experience mode.
import { invoke } from '../ipc';

export type ReducedMotion = 'auto' | 'on' | 'off';
export type Politeness = 'polite' | 'assertive';
export type ExperienceMode = 'beginner' | 'pro' | 'default';

export interface A11yPrefs {
  reduced_motion: string;
  announcer_enabled: boolean;
  default_politeness: string;
  focus_ring_always_visible: boolean;
  high_visibility_focus: boolean;
}

export interface A11yFeedbackPrefs {
  sound_effects: boolean;
  haptic_feedback: boolean;
  closed_captions: boolean;
  rtl: boolean;
  rtl_locales: string[];
}

export interface WizardAnswers {
  roots: string[];
  identity_name?: string | null;
  identity_email?: string | null;
  providers: string[];
  enable_ai: boolean;
  mode: ExperienceMode;
}

export interface WizardSubmitRequest {
  roots: string[];
  identity_name: string | null;
  identity_email: string | null;
  providers: string[];
  enable_ai: boolean;
  mode: string | null;
}

export interface ExperienceModeState {
  mode: ExperienceMode;
  beginner: boolean;
  pro: boolean;
}

export const accessApi = {
  prefs: () => invoke<A11yPrefs>('a11y_get_prefs'),
  setReducedMotion: (mode: string) => invoke<A11yPrefs>('a11y_set_reduced_motion', { mode }),
  setPoliteness: (politeness: string) => invoke<A11yPrefs>('a11y_set_default_politeness', { politeness }),
  setAnnouncer: (enabled: boolean) => invoke<A11yPrefs>('a11y_set_announcer_enabled', { enabled }),
  setFocusRing: (enabled: boolean) => invoke<A11yPrefs>('a11y_set_focus_ring_always_visible', { enabled }),
  setHighVisibilityFocus: (enabled: boolean) => invoke<A11yPrefs>('a11y_set_high_visibility_focus', { enabled }),
  reset: () => invoke<{ prefs: A11yPrefs }>('a11y_reset_to_defaults'),
  feedback: () => invoke<A11yFeedbackPrefs>('a11y_prefs_get'),
  setRtl: (enabled: boolean) => invoke<A11yFeedbackPrefs>('rtl_set', { enabled }),
  setSoundEffects: (enabled: boolean) => invoke<A11yFeedbackPrefs>('sound_effects_set', { enabled }),
  wizard: () => invoke<WizardAnswers>('onboarding_wizard_get'),
  submitWizard: (req: WizardSubmitRequest) =>
    invoke<{ wizard_complete: boolean }>('onboarding_wizard_submit', { req: req as unknown as Record<string, unknown> }),
  setMode: (mode: string) => invoke<ExperienceModeState>('experience_mode_set', { mode }),
  currentMode: () => invoke<ExperienceMode>('skill_mode_current'),
};

export interface AccountProfile {
  account_id: string;
  theme: string | null;
  density: string | null;
  font_scale: number | null;
  color_blind_palette: string | null;
  layout_preset: string | null;
  locale: string | null;
  timezone: string | null;
}

export const profilesApi = {
  list: () => invoke<{ profiles: Record<string, AccountProfile> }>('account_profile_list'),
  set: (profile: AccountProfile) =>
    invoke<AccountProfile>('account_profile_set', { profile: profile as unknown as Record<string, unknown> }),
  remove: (accountId: string) => invoke<null>('account_profile_remove', { accountId }),
};

export interface CustomTheme {
  id: string;
  name: string;
  variables: Record<string, string>;
  author: string | null;
  created_ts: number;
  updated_ts: number;
}

export interface CustomThemeStore {
  themes: CustomTheme[];
  active_id: string | null;
}

const themeArg = (theme: CustomTheme) => theme as unknown as Record<string, unknown>;

export const themesApi = {
  list: () => invoke<CustomThemeStore>('custom_theme_list'),
  save: (theme: CustomTheme) => invoke<CustomTheme>('custom_theme_save', { theme: themeArg(theme) }),
  remove: (id: string) => invoke<null>('custom_theme_remove', { id }),
  setActive: (id: string | null) => invoke<CustomThemeStore>('custom_theme_set_active', { id }),
  preview: (theme: CustomTheme) => invoke<string>('custom_theme_preview', { theme: themeArg(theme) }),
  exportJson: () => invoke<string>('custom_theme_export_json'),
  importJson: (json: string, merge: boolean) => invoke<CustomThemeStore>('custom_theme_import_json', { json, merge }),
};

export interface SuspectCommit {
  short_oid: string;
  summary: string;
  author: string;
  timestamp: number;
  reason: string;
}

export interface WhatBrokeSummary {
  repo: string;
  headline: string;
  bullet_points: string[];
  suspect_commits: SuspectCommit[];
  status_dirty: boolean;
  branch: string | null;
  generated_at: number;
}

export const learningApi = {
  whatBroke: (repo: string, limit?: number) =>
    invoke<WhatBrokeSummary>('what_broke_summary', limit === undefined ? { repo } : { repo, limit }),
};

export interface CheatSheet {
  sections: { title: string; entries: { label: string; command: string; explainer: string }[] }[];
}
export interface ShortcutBinding {
  keys: string;
  label: string;
  category: string;
  context: string;
  advanced: boolean;
}
export interface VoiceIntent {
  id: string;
  phrases: string[];
  label: string;
  command: string;
}
export interface InlineExplainer {
  key: string;
  topic: string;
  plain_english: string;
  cli_equivalent: string | null;
  destructive: boolean;
}

export const textsApi = {
  cheatsheet: () => invoke<CheatSheet>('cheatsheet_get'),
  shortcuts: () => invoke<ShortcutBinding[]>('shortcut_bindings_list'),
  voiceIntents: () => invoke<VoiceIntent[]>('voice_intents'),
  explainer: (key: string) => invoke<InlineExplainer | null>('inline_explainer_get', { key }),
};

export interface TutorExplanation {
  command: string;
  plain_english: string;
  safe_to_run: boolean;
  destructive: boolean;
  citations: { id: string; topic: string; headline: string }[];
  mode_hint: string;
}

export const tutorApi = {
  explain: (command: string) => invoke<TutorExplanation>('tutor_command_explain', { command }),
};
