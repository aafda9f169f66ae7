import { describe, expect, it } from 'vitest';
import { matches, typingIn, withKey } from './shortcuts';

const ev = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }> = {}) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe('shortcuts', () => {
  it.each([
    ['Ctrl+Shift+P', ev('P', { ctrlKey: true, shiftKey: true }), true],
    ['Ctrl+Shift+P', ev('p', { metaKey: true, shiftKey: true }), true],
    ['Ctrl+Shift+P', ev('p', { ctrlKey: true }), false],
    ['Ctrl+K', ev('k', { ctrlKey: true }), true],
    ['Ctrl+K', ev('k', { ctrlKey: true, altKey: true }), false],
    ['/', ev('/'), true],
    ['/', ev('/', { shiftKey: true }), true],
    ['/', ev('/', { ctrlKey: true }), false],
    ['s', ev('s'), true],
    ['s', ev('S', { shiftKey: true }), false],
    [' ', ev(' '), true],
    ['Alt+ArrowDown', ev('ArrowDown', { altKey: true }), true],
    ['Alt+ArrowDown', ev('ArrowDown'), false],
    ['Ctrl+1', ev('1', { ctrlKey: true }), true],
  ])('%s against %o', (combo, e, want) => {
    expect(matches(e, combo)).toBe(want);
  });

  it('knows when the user is typing', () => {
    const input = document.createElement('input');
    const box = document.createElement('input');
    box.type = 'checkbox';
    expect(typingIn(input)).toBe(true);
    expect(typingIn(document.createElement('textarea'))).toBe(true);
    expect(typingIn(box)).toBe(false);
    expect(typingIn(document.createElement('button'))).toBe(false);
  });

  it('names the keys in tooltips', () => {
    expect(withKey('Push', 'Ctrl+Shift+P')).toBe('Push (Ctrl+Shift+P)');
    expect(withKey('Search', ['/', 'Ctrl+K'])).toBe('Search (/ or Ctrl+K)');
    expect(withKey('Toggle', ' ')).toBe('Toggle (Space)');
  });
});
