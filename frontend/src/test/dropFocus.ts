// As the window's engine does: a control that becomes disabled while it has the focus loses it,
// and the focus falls to the page. jsdom blurs no disabled control, so the focus is moved off it
// and dropped. Call at the top of a describe block.
import { afterEach, beforeEach } from 'vitest';

export function dropFocusOffDisabled(): void {
  let fixup: MutationObserver;
  beforeEach(() => {
    fixup = new MutationObserver(() => {
      const a = document.activeElement;
      if (!(a instanceof HTMLButtonElement || a instanceof HTMLInputElement || a instanceof HTMLTextAreaElement || a instanceof HTMLSelectElement) || !a.disabled) return;
      const away = document.createElement('input');
      document.body.append(away);
      away.focus();
      away.remove();
    });
    fixup.observe(document.body, { subtree: true, attributes: true, attributeFilter: ['disabled'] });
  });
  afterEach(() => fixup.disconnect());
}
