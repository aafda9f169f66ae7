// What a link of the program's own scheme asks for. "qvx://open?path=/abs/repo" (or
// "qvx://open/repo?path=...") opens that repository; anything else is only shown.
export type DeepLinkAction = { kind: 'open-repo'; path: string } | { kind: 'settings' } | { kind: 'show'; url: string };

export function parseDeepLink(url: string): DeepLinkAction {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return { kind: 'show', url };
  }
  if (parsed.protocol !== 'qvx:') return { kind: 'show', url };
  // In "qvx://open/repo" the first name is the host; both spellings count.
  const parts = [parsed.hostname, ...parsed.pathname.split('/')].filter(Boolean);
  const verb = parts[0];
  const path = parsed.searchParams.get('path');
  // Only absolute paths: a link must not open something relative to wherever the program runs.
  if (verb === 'open' && path && path.startsWith('/')) return { kind: 'open-repo', path };
  if (verb === 'settings') return { kind: 'settings' };
  return { kind: 'show', url };
}
