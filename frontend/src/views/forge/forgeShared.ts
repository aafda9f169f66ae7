// What the forge views share: the names of the forge kinds, new account ids, the words for a
// token's expiry and a CI status, and which stored account speaks for a repository's forge.
import type { BadgeTone } from '../../components/ui';
import type { ForgeKind, MultiForgeConfig, RemoteForgeInfo } from '../../api/types';

export const providerLabels: Record<ForgeKind, string> = {
  github: 'GitHub',
  gitlab: 'GitLab',
  gitea: 'Gitea / Forgejo',
  bitbucket: 'Bitbucket',
  custom: 'Other',
};

/** The kinds an account can be added for with a token or a browser sign-in. */
export const accountKinds: ForgeKind[] = ['github', 'gitlab', 'gitea'];

export function providerLabel(kind: string): string {
  return providerLabels[kind as ForgeKind] ?? kind;
}

/** A readable id for a new account, made unique against the ids already taken. */
export function newAccountId(provider: string, host: string, username: string, taken: readonly string[]): string {
  const slug = (s: string) =>
    s
      .trim()
      .toLowerCase()
      .replace(/[^a-z0-9.]+/g, '-')
      .replace(/^-+|-+$/g, '');
  const base = [provider, slug(host), slug(username)].filter(Boolean).join('-') || 'account';
  if (!taken.includes(base)) return base;
  for (let n = 2; ; n++) if (!taken.includes(`${base}-${n}`)) return `${base}-${n}`;
}

/** How a token's remaining days read; null when it does not expire. */
export function expiryText(days: number | null): string | null {
  if (days === null) return null;
  if (days < 0) return `expired ${-days} day${days === -1 ? '' : 's'} ago`;
  if (days === 0) return 'expires today';
  return `expires in ${days} day${days === 1 ? '' : 's'}`;
}

export function expiryTone(days: number | null): BadgeTone {
  if (days === null) return 'neutral';
  if (days <= 0) return 'danger';
  return days <= 14 ? 'warn' : 'neutral';
}

/** A CI status word of either forge, as a badge colour. */
export function ciTone(status: string): BadgeTone {
  const s = status.toLowerCase();
  if (s === 'success' || s === 'passed') return 'ok';
  if (s === 'failed' || s === 'failure' || s === 'timed_out' || s === 'action_required') return 'danger';
  if (s === 'running' || s === 'pending' || s === 'queued' || s === 'in_progress' || s === 'created' || s === 'waiting') return 'info';
  return 'neutral';
}

/** The forge kind of a parsed origin remote, as accounts name it. */
export function accountKindOf(info: RemoteForgeInfo | null): ForgeKind | null {
  if (!info) return null;
  if (info.kind === 'git_hub') return 'github';
  if (info.kind === 'git_lab') return 'gitlab';
  return null;
}

/**
 * The account that speaks for a repository: the one bound to it, else the active account of its
 * forge host, else the only account on that host. A binding or active account on another forge
 * or host does not count.
 */
export function accountForRepo(cfg: MultiForgeConfig, repoPath: string, provider: ForgeKind, host: string): string | null {
  const h = host.trim().toLowerCase();
  const fits = (id: string | undefined) => {
    const a = cfg.accounts.find((x) => x.id === id);
    return a && a.provider === provider && a.host.trim().toLowerCase() === h ? a.id : null;
  };
  const trimmed = repoPath.trim().replace(/\/+$/, '');
  const bound = cfg.repo_identities.find((r) => r.repo_path.replace(/\/+$/, '') === trimmed);
  const byBinding = bound ? fits(bound.account_id) : null;
  if (byBinding) return byBinding;
  const active = fits(cfg.active_per_host[`${provider}:${h}`]);
  if (active) return active;
  const onHost = cfg.accounts.filter((a) => a.provider === provider && a.host.trim().toLowerCase() === h);
  return onHost.length === 1 ? onHost[0].id : null;
}

/** Only web pages open in the browser; anything else a forge answers is shown, not opened. */
export function webUrl(url: string): string | null {
  return /^https?:\/\//i.test(url) ? url : null;
}
