// The window's keyboard shortcuts in one table, so the keys a tooltip names are the keys that
// work, and one matcher that every view uses.
import { useEffect, useRef } from 'react';

/** A key with its modifiers, as written in tooltips: "Ctrl+Shift+P", "/", "Alt+ArrowDown". */
export type Combo = string;

export const shortcuts = {
  search: ['/', 'Ctrl+K'] as Combo[],
  fetch: 'Ctrl+Shift+F',
  pull: 'Ctrl+Shift+L',
  push: 'Ctrl+Shift+P',
  commit: 'Ctrl+Enter',
  /** Writes the file in front in an editor; with Shift, every open file with unsaved text. */
  save: 'Ctrl+S',
  saveAll: 'Ctrl+Shift+S',
  refresh: 'F5',
  /** Reopens the repository view closed last, at its tab. */
  reopenTab: 'Ctrl+Shift+T',
  /** Branches, tags and commits of the repository in view. */
  quickSwitch: 'Ctrl+P',
  /** The repository view's tabs, in the strip's order. */
  repoTabs: ['Ctrl+1', 'Ctrl+2', 'Ctrl+3', 'Ctrl+4', 'Ctrl+5', 'Ctrl+6', 'Ctrl+7', 'Ctrl+8', 'Ctrl+9'] as Combo[],
  /** Jump to the repository assigned to hotkey slot 1–9. */
  repoSlots: ['Alt+1', 'Alt+2', 'Alt+3', 'Alt+4', 'Alt+5', 'Alt+6', 'Alt+7', 'Alt+8', 'Alt+9'] as Combo[],
  stageHunk: 's',
  unstageHunk: 'u',
  toggleFile: ' ',
  nextChange: 'Alt+ArrowDown',
  previousChange: 'Alt+ArrowUp',
} as const;

/** "Ctrl+Shift+P" as shown to people ("Space" for the space bar, arrows as arrows). */
export function comboLabel(combo: Combo): string {
  if (combo === ' ') return 'Space';
  return combo.replace('ArrowDown', '↓').replace('ArrowUp', '↑').replace('ArrowLeft', '←').replace('ArrowRight', '→');
}

/** A tooltip with its key: "Push (Ctrl+Shift+P)". */
export function withKey(text: string, combo: Combo | readonly Combo[]): string {
  const list = typeof combo === 'string' ? [combo] : combo;
  return `${text} (${list.map(comboLabel).join(' or ')})`;
}

interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** Whether the event is the combo: the same key and exactly its modifiers (Meta counts as Ctrl). */
export function matches(e: KeyLike, combo: Combo): boolean {
  const parts = combo === ' ' || combo === '+' ? [combo] : combo.split('+');
  const key = parts[parts.length - 1];
  const mods = new Set(parts.slice(0, -1));
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl !== mods.has('Ctrl') || e.altKey !== mods.has('Alt')) return false;
  // Shift is part of the character for keys such as "/" and "?"; compare it only where named
  // or where the key is a letter.
  const letter = key.length === 1 && /[a-z]/i.test(key);
  if ((mods.has('Shift') || letter) && e.shiftKey !== mods.has('Shift')) return false;
  return e.key.length === 1 && key.length === 1 ? e.key.toLowerCase() === key.toLowerCase() : e.key === key;
}

/** True while the user types into a field, where single-key shortcuts must not fire. */
export function typingIn(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag !== 'INPUT') return !!target.closest('.monaco-editor');
  const type = (target as HTMLInputElement).type;
  return !['checkbox', 'radio', 'button', 'submit', 'reset'].includes(type);
}

/**
 * Runs `handler` when the combo is pressed anywhere in the window (while `enabled`). Shortcuts
 * without Ctrl or Alt are left alone while the user types into a field.
 */
export function useShortcut(combo: Combo | readonly Combo[], handler: (e: KeyboardEvent) => void, enabled = true): void {
  const ref = useRef(handler);
  ref.current = handler;
  const list = typeof combo === 'string' ? [combo] : [...combo];
  const key = list.join('\n');
  useEffect(() => {
    if (!enabled) return;
    const combos = key.split('\n');
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const hit = combos.find((c) => matches(e, c));
      if (!hit) return;
      const plain = !/(^|\+)(Ctrl|Alt)\+/.test(hit) && !hit.startsWith('F');
      if (plain && typingIn(e.target)) return;
      e.preventDefault();
      ref.current(e);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [key, enabled]);
}
