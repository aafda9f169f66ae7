// The editor's colours follow the window's theme. The page marks its theme on the document
// element (a "light" or "dark" class, or a data-theme attribute); the editor has a theme of its
// own for each, switched whenever that mark changes, not only when an editor starts.

export const darkThemeName = 'quillmoor-dark';
export const lightThemeName = 'quillmoor-light';

/** True when the page shows its light theme. */
export function pageIsLight(root: HTMLElement = document.documentElement): boolean {
  const marked = root.dataset.theme;
  if (marked) return marked === 'light';
  return root.classList.contains('light');
}

/** The editor theme that matches the page now. */
export function editorTheme(root: HTMLElement = document.documentElement): string {
  return pageIsLight(root) ? lightThemeName : darkThemeName;
}

/**
 * Calls `apply` with the matching editor theme now and each time the page's theme changes;
 * returns the function that stops following.
 */
export function followPageTheme(apply: (theme: string) => void, root: HTMLElement = document.documentElement): () => void {
  let current = editorTheme(root);
  apply(current);
  const observer = new MutationObserver(() => {
    const next = editorTheme(root);
    if (next === current) return;
    current = next;
    apply(next);
  });
  observer.observe(root, { attributes: true, attributeFilter: ['class', 'data-theme'] });
  return () => observer.disconnect();
}
