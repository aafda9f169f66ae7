// A change pressed from a list's row disables the view while it runs, and a removal takes the row
// with the control pressed: either way the window's engine drops the focus to the page. Noted as
// the change starts, the focus goes back, once the list is drawn again, to the control pressed when
// it is still there and enabled (else the list's field), else to the same control of the row now in its place (else the row before),
// else to the list's own field (its form's first one) when the list is empty now. Where the lists
// come in groups (a list per repository) and a group goes with its last row, the focus goes to the
// same control of the group now in its place (else the one before) before the field.
import { useEffect, useRef, useState } from 'react';

export interface PressedRow {
  from: HTMLElement;
  /** The list the row was in, its place there and the pressed control's text. */
  list: Element | null;
  at: number;
  text: string;
  /** What holds the list and its form, for a list left empty. */
  home: Element | null;
  /** Where the focus goes when the list is empty and its holder has no form. */
  fallback?: HTMLElement | null;
  /** The groups of lists within the holder, and the place of the pressed row's group among them. */
  groups?: string;
  group?: number;
}

const rowSelector = 'li, [role="listitem"], tr, article';
const controlSelector = 'button, input, select, textarea, [tabindex]';

/** Where the keyboard stands now, when it is on a control inside `within`. */
export function notePressed(within: string, groups?: string): PressedRow | null {
  const a = document.activeElement;
  if (!(a instanceof HTMLElement) || a === document.body) return null;
  const home = a.closest(within);
  if (!home) return null;
  const row = a.closest(rowSelector);
  const list = row && home.contains(row) ? row.parentElement : null;
  const noted: PressedRow = { from: a, list, at: list ? rowsOf(list).indexOf(row as Element) : -1, text: (a.textContent ?? '').trim(), home };
  const group = groups ? a.closest(groups) : null;
  if (groups && group) {
    noted.groups = groups;
    noted.group = [...home.querySelectorAll(groups)].indexOf(group);
  }
  return noted;
}

/** The enabled controls of `holder`, the one reading as `text` first (else the first of them). */
function sameControl(holder: Element | undefined, text: string): HTMLElement | undefined {
  const controls = holder ? [...holder.querySelectorAll(controlSelector)].filter(enabled) : [];
  return controls.find((c) => (c.textContent ?? '').trim() === text) ?? controls[0];
}

/** The rows of a list, without what else its holder shows between them. */
function rowsOf(list: Element): Element[] {
  return [...list.children].filter((c) => c.matches(rowSelector));
}

function enabled(e: Element | null | undefined): e is HTMLElement {
  return e instanceof HTMLElement && e.isConnected && !e.matches(':disabled');
}

/** Moves a focus that was lost (or is still on the pressed control, disabled) to where `p` says. */
export function refocus(p: PressedRow): void {
  const a = document.activeElement;
  if (a && a !== document.body && a !== p.from && a.isConnected && !a.matches(':disabled')) return;
  const field = p.home?.isConnected ? p.home.querySelector('form input:not([type="checkbox"]):not(:disabled), form textarea:not(:disabled)') : null;
  const home = enabled(field) ? field : enabled(p.fallback) ? p.fallback : null;
  if (p.from.isConnected) {
    // Still there: itself, or the field when it stays disabled (an Add button with its field emptied).
    if (!enabled(p.from)) home?.focus();
    else if (a !== p.from) p.from.focus();
    return;
  }
  const rows = p.list?.isConnected ? rowsOf(p.list) : [];
  let same = sameControl(rows[Math.min(p.at, rows.length - 1)], p.text);
  if (!same && p.groups && p.group !== undefined && p.home?.isConnected) {
    const groups = [...p.home.querySelectorAll(p.groups)];
    same = sameControl(groups[Math.min(p.group, groups.length - 1)], p.text);
  }
  (same ?? home)?.focus();
}

/**
 * For a component that changes a list and reads it again: `note()` as the change starts, `settle()`
 * once the list read again is in its state; the focus is placed after that state is drawn.
 */
export function useRowFocus(within: string, groups?: string) {
  const pending = useRef<PressedRow | null>(null);
  const [drawn, setDrawn] = useState(0);
  useEffect(() => {
    const p = pending.current;
    if (!p) return;
    pending.current = null;
    refocus(p);
  }, [drawn]);
  return {
    note: () => notePressed(within, groups),
    settle: (p: PressedRow | null, fallback?: HTMLElement | null) => {
      if (!p) return;
      pending.current = { ...p, fallback };
      setDrawn((n) => n + 1);
    },
  };
}
