// Applies the accessibility preferences and the display switches to the page: reduced motion
// (auto follows the system), the focus indicators, the live regions' politeness (silent while the
// announcer is off) and the layout direction.
import type { A11yFeedbackPrefs, A11yPrefs } from '../api/access';

let politeness = 'polite';
let observer: MutationObserver | null = null;

function systemReducesMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

function setLive(el: Element) {
  // A region's own "off" (a region kept silent on purpose) is left alone.
  if (el.getAttribute('data-qm-live') === null) {
    if (el.getAttribute('aria-live') === 'off') return;
    el.setAttribute('data-qm-live', '');
  }
  if (el.getAttribute('aria-live') !== politeness) el.setAttribute('aria-live', politeness);
}

function applyLiveRegions(root: HTMLElement) {
  root.querySelectorAll('[aria-live]').forEach(setLive);
  if (observer || typeof MutationObserver === 'undefined') return;
  // Views mount their status lines later: each new one takes the current politeness.
  observer = new MutationObserver((records) => {
    for (const r of records)
      r.addedNodes.forEach((n) => {
        if (!(n instanceof Element)) return;
        if (n.hasAttribute('aria-live')) setLive(n);
        n.querySelectorAll('[aria-live]').forEach(setLive);
      });
  });
  observer.observe(root, { childList: true, subtree: true });
}

export function applyA11yPrefs(prefs: A11yPrefs, root: HTMLElement = document.documentElement): void {
  const motion =
    prefs.reduced_motion === 'on' || prefs.reduced_motion === 'off'
      ? prefs.reduced_motion
      : systemReducesMotion()
        ? 'on'
        : 'off';
  root.setAttribute('data-reduced-motion', motion);
  root.classList.toggle('qm-focus-always', prefs.focus_ring_always_visible);
  root.classList.toggle('qm-focus-high', prefs.high_visibility_focus);
  politeness = prefs.announcer_enabled ? (prefs.default_politeness === 'assertive' ? 'assertive' : 'polite') : 'off';
  applyLiveRegions(root);
}

export function applyFeedbackPrefs(prefs: A11yFeedbackPrefs, root: HTMLElement = document.documentElement): void {
  root.setAttribute('dir', prefs.rtl ? 'rtl' : 'ltr');
}

/** Keys that only change another key; pressing one alone says nothing of how the user moves. */
const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

/**
 * Marks the page while the keyboard is what the user moves with ("qm-keys" on the root): set by a
 * key, cleared by the pointer. The engine's own :focus-visible is not set when a view's key
 * handler moves the focus by script (the arrow keys in a list), so what should show only for the
 * keyboard's focus (a cut name read whole) asks for this as well. Returns the undoing.
 */
export function trackKeyboardUse(root: HTMLElement = document.documentElement): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (!modifierKeys.has(e.key)) root.classList.add('qm-keys');
  };
  const onPointer = () => root.classList.remove('qm-keys');
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('pointerdown', onPointer, true);
  return () => {
    window.removeEventListener('keydown', onKey, true);
    window.removeEventListener('pointerdown', onPointer, true);
    root.classList.remove('qm-keys');
  };
}
