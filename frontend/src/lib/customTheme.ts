// Applies the active custom theme to the page one property at a time (never as style-sheet text),
// taking back the properties of the theme applied before.
import type { CustomThemeStore } from '../api/access';

let applied: string[] = [];

export function applyCustomTheme(store: CustomThemeStore, root: HTMLElement = document.documentElement): void {
  for (const name of applied) root.style.removeProperty(name);
  applied = [];
  const theme = store.themes.find((t) => t.id === store.active_id);
  if (!theme) return;
  for (const [name, value] of Object.entries(theme.variables)) {
    if (!name.startsWith('--')) continue;
    root.style.setProperty(name, value);
    applied.push(name);
  }
}
