// The text size of the settings (`font_scale` of the `themes` settings, in percent) applied to
// the whole page through the web view's zoom: text and layout grow together, so nothing is cut
// off and the views lay themselves out for the space that is left.
import type { AppConfig, ThemesConfig } from '../api/types';
import { invoke } from '../ipc';

/** The sizes offered in Settings → Accessibility, in percent. */
export const TEXT_SIZES = [90, 100, 110, 125, 150];

// A stored value outside these bounds (the file takes any whole number) is held to them.
const SMALLEST = 50;
const LARGEST = 200;

/** The text size the settings ask for, in percent, within the bounds the page is usable at. */
export function textSize(config: AppConfig | null): number {
  const stored = config?.themes?.font_scale;
  if (typeof stored !== 'number' || !Number.isFinite(stored) || stored <= 0) return 100;
  return Math.min(LARGEST, Math.max(SMALLEST, Math.round(stored)));
}

/** The settings with another text size; the other appearance settings keep their values (their
 * defaults when none were stored yet). */
export function withTextSize(config: AppConfig, percent: number): AppConfig {
  const themes: ThemesConfig = config.themes ?? {
    theme: config.theme,
    density: 'cozy',
    font_scale: 100,
    reduced_motion: 'auto',
    dyslexia_font: false,
    color_blind_palette: 'off',
    layout_preset: 'default',
    locale: 'en',
    timezone: '',
    custom_shortcuts: {},
  };
  return { ...config, themes: { ...themes, font_scale: percent } };
}

// The web view starts at its own size, 100%: a page that asks for no other costs no call.
let applied: number | null = 100;

/** Zooms the page to the size, unless it is there already; a refusal leaves the page as it is
 * and the next call tries again. */
export async function applyTextSize(percent: number): Promise<void> {
  if (applied === percent) return;
  applied = percent;
  try {
    await invoke('plugin:webview|set_webview_zoom', { value: percent / 100 });
  } catch {
    applied = null;
  }
}

/** For tests: the page as it starts, at 100%. */
export function resetTextSizeForTests(): void {
  applied = 100;
}
