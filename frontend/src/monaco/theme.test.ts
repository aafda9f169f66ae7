// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyTheme } from '../state/app';
import { darkThemeName, editorTheme, followPageTheme, lightThemeName } from './theme';

afterEach(() => {
  document.documentElement.className = '';
  delete document.documentElement.dataset.theme;
});

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('the editor theme', () => {
  it('follows the page theme as it changes, once per change', async () => {
    applyTheme('dark');
    const apply = vi.fn();
    const stop = followPageTheme(apply);
    expect(apply.mock.calls).toEqual([[darkThemeName]]);

    applyTheme('light');
    await settle();
    expect(apply.mock.calls).toEqual([[darkThemeName], [lightThemeName]]);

    // Something else changing the class list is no theme change.
    document.documentElement.classList.add('busy');
    await settle();
    applyTheme('dark');
    await settle();
    expect(apply.mock.calls).toEqual([[darkThemeName], [lightThemeName], [darkThemeName]]);

    stop();
    applyTheme('light');
    await settle();
    expect(apply).toHaveBeenCalledTimes(3);
  });

  it('reads a data-theme mark before the classes', () => {
    document.documentElement.classList.add('dark');
    document.documentElement.dataset.theme = 'light';
    expect(editorTheme()).toBe(lightThemeName);
    document.documentElement.dataset.theme = 'dark';
    document.documentElement.className = 'light';
    expect(editorTheme()).toBe(darkThemeName);
  });
});
