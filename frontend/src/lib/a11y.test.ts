import { afterEach, describe, expect, it } from 'vitest';
import { trackKeyboardUse } from './a11y';

describe('trackKeyboardUse', () => {
  let undo: (() => void) | null = null;
  afterEach(() => undo?.());

  it('marks the page while the keyboard moves and clears the mark on the pointer', () => {
    const root = document.documentElement;
    undo = trackKeyboardUse(root);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Shift' }));
    expect(root.classList.contains('qm-keys')).toBe(false);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown' }));
    expect(root.classList.contains('qm-keys')).toBe(true);
    window.dispatchEvent(new Event('pointerdown'));
    expect(root.classList.contains('qm-keys')).toBe(false);
    undo();
    undo = null;
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab' }));
    expect(root.classList.contains('qm-keys')).toBe(false);
  });
});
