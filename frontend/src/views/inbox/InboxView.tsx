// One inbox across every forge account: issues, pull or merge requests and releases. Each account
// is asked on its own, so one that fails says why beside the others' items instead of emptying
// the whole list.
import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { ForgeAccountHealth, UnifiedItem, UnifiedListOptions, UnifiedPullRequest, UnifiedRelease } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, TabPanel, Tabs } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { providerLabel, webUrl } from '../forge/forgeShared';
import './inbox.css';

export type InboxKind = 'issues' | 'prs' | 'releases';

const kinds: { id: InboxKind; label: string }[] = [
  { id: 'issues', label: 'Issues' },
  { id: 'prs', label: 'Pull requests' },
  { id: 'releases', label: 'Releases' },
];

export interface InboxFilters {
  accountId: string; // '' = every account
  state: 'open' | 'closed' | 'all';
  query: string;
  limit: number;
}

type Row =
  | { kind: 'issues'; item: UnifiedItem; when: string }
  | { kind: 'prs'; item: UnifiedPullRequest; when: string }
  | { kind: 'releases'; item: UnifiedRelease; when: string };

export interface AccountFailure {
  accountId: string;
  label: string;
  host: string;
  text: string;
}

function fetchFor(kind: InboxKind, opts: UnifiedListOptions): Promise<Row[]> {
  if (kind === 'issues') return api.inboxIssues(opts).then((l) => l.map((item) => ({ kind, item, when: item.updated_at })));
  if (kind === 'prs') return api.inboxPullRequests(opts).then((l) => l.map((item) => ({ kind, item, when: item.updated_at })));
  return api.inboxReleases(opts).then((l) => l.map((item) => ({ kind, item, when: item.published_at })));
}

// Newest first; forges write their times differently, so they are compared as instants where
// they read as such.
function newestFirst(a: Row, b: Row): number {
  const ta = Date.parse(a.when);
  const tb = Date.parse(b.when);
  if (!Number.isNaN(ta) && !Number.isNaN(tb)) return tb - ta;
  return a.when < b.when ? 1 : a.when > b.when ? -1 : 0;
}

/** Asks every chosen account on its own and merges the answers; failures stay per account. */
export async function loadInbox(
  kind: InboxKind,
  accounts: ForgeAccountHealth[],
  f: InboxFilters,
): Promise<{ rows: Row[]; failures: AccountFailure[]; withoutToken: ForgeAccountHealth[] }> {
  const chosen = accounts.filter((h) => !f.accountId || h.account.id === f.accountId);
  const asked = chosen.filter((h) => h.token_present);
  const rows: Row[] = [];
  const failures: AccountFailure[] = [];
  const query = f.query.trim();
  await Promise.all(
    asked.map(async (h) => {
      const opts: UnifiedListOptions = { account_ids: [h.account.id], state: f.state, limit_per_account: f.limit, ...(query ? { query } : {}) };
      try {
        rows.push(...(await fetchFor(kind, opts)));
      } catch (e) {
        failures.push({ accountId: h.account.id, label: h.account.label, host: h.account.host, text: errorText(e) });
      }
    }),
  );
  rows.sort(newestFirst);
  const order = (id: string) => accounts.findIndex((h) => h.account.id === id);
  failures.sort((a, b) => order(a.accountId) - order(b.accountId));
  return { rows, failures, withoutToken: chosen.filter((h) => !h.token_present) };
}

export default function InboxView({ onOpenSettings }: { onOpenSettings?: () => void }) {
  const [kind, setKind] = useState<InboxKind>('issues');
  const [draft, setDraft] = useState<InboxFilters>({ accountId: '', state: 'open', query: '', limit: 50 });
  const [filters, setFilters] = useState<InboxFilters>(draft);
  const accounts = useAsync(() => api.forgeAccountsHealth(), []);
  const list = useAsync(() => loadInbox(kind, accounts.data ?? [], filters), [kind, filters, accounts.data], accounts.data !== undefined);
  const [openError, setOpenError] = useState<string | null>(null);

  useEffect(() => setOpenError(null), [kind, filters]);

  const apply = (e: FormEvent) => {
    e.preventDefault();
    setFilters({ ...draft });
  };
  const byId = useMemo(() => new Map((accounts.data ?? []).map((h) => [h.account.id, h.account])), [accounts.data]);
  const open = (url: string) => {
    setOpenError(null);
    api.openUrl(url).catch((err) => setOpenError(`${errorText(err)} Copy the address from the forge instead.`));
  };

  const noAccounts = accounts.data !== undefined && accounts.data.length === 0;
  const rows = list.data?.rows ?? [];

  return (
    <section className="inbox-view" aria-labelledby="inbox-title">
      <header className="inbox-header">
        <h1 id="inbox-title" className="view-title">
          Inbox
        </h1>
        <Button small onClick={() => void (accounts.data ? list.reload() : accounts.reload())} busy={list.loading && accounts.data !== undefined}>
          Refresh
        </Button>
      </header>
      <Tabs tabs={kinds} active={kind} onChange={(id) => setKind(id as InboxKind)} label="Inbox lists" idPrefix="inbox" />
      <TabPanel idPrefix="inbox" id={kind}>
        <div className="inbox-body">
          <form className="inbox-filters" aria-label="Inbox filters" onSubmit={apply}>
            <Field label="Account">
              <select value={draft.accountId} onChange={(e) => setDraft({ ...draft, accountId: e.target.value })}>
                <option value="">All accounts</option>
                {(accounts.data ?? []).map((h) => (
                  <option key={h.account.id} value={h.account.id}>
                    {h.account.label} ({h.account.host})
                  </option>
                ))}
              </select>
            </Field>
            {kind !== 'releases' && (
              <Field label="State">
                <select value={draft.state} onChange={(e) => setDraft({ ...draft, state: e.target.value as InboxFilters['state'] })}>
                  <option value="open">Open</option>
                  <option value="closed">Closed</option>
                  <option value="all">All</option>
                </select>
              </Field>
            )}
            <Field label="Filter text">
              <input value={draft.query} onChange={(e) => setDraft({ ...draft, query: e.target.value })} />
            </Field>
            <Field label="Per account">
              <select value={draft.limit} onChange={(e) => setDraft({ ...draft, limit: Number(e.target.value) })}>
                {[20, 50, 100, 200].map((n) => (
                  <option key={n} value={n}>
                    {n}
                  </option>
                ))}
              </select>
            </Field>
            <Button type="submit" variant="primary">
              Show
            </Button>
          </form>

          <ErrorText error={accounts.error ? `The accounts could not be read: ${accounts.error} Press Refresh to try again.` : null} />
          {noAccounts && (
            <EmptyState title="No forge accounts yet">
              <p>Add an account on GitHub, GitLab, Gitea or Forgejo to see its issues, requests and releases here.</p>
              {onOpenSettings && (
                <Button variant="primary" onClick={onOpenSettings}>
                  Add an account
                </Button>
              )}
            </EmptyState>
          )}

          {(list.data?.failures ?? []).map((f) => (
            <ErrorText key={f.accountId} error={`${f.label} (${f.host}): ${f.text}`} />
          ))}
          {(list.data?.withoutToken ?? []).map((h) => (
            <p key={h.account.id} className="inbox-note" role="note">
              {h.account.label} ({h.account.host}) has no stored token and was skipped. Rotate its token in Settings → Forge accounts.
            </p>
          ))}
          <ErrorText error={list.error} />
          <ErrorText error={openError} />

          {list.loading && !list.data && accounts.data && accounts.data.length > 0 && <Spinner />}
          {list.data && !noAccounts && rows.length === 0 && list.data.failures.length === 0 && (
            <EmptyState title={`No ${kinds.find((k) => k.id === kind)!.label.toLowerCase()}`}>Nothing matches these filters.</EmptyState>
          )}
          {rows.length > 0 && (
            <ul className="inbox-list" aria-label={kinds.find((k) => k.id === kind)!.label}>
              {rows.map((r) => (
                <InboxRow key={rowKey(r)} row={r} accountLabel={byId.get(r.item.account_id)?.label} onOpen={open} />
              ))}
            </ul>
          )}
        </div>
      </TabPanel>
    </section>
  );
}

function rowKey(r: Row): string {
  const i = r.item;
  return r.kind === 'releases' ? `${i.account_id}|${i.repo}|${(i as UnifiedRelease).tag}` : `${i.account_id}|${i.repo}|${(i as UnifiedItem).number}`;
}

function stateTone(state: string) {
  if (state === 'open' || state === 'opened') return 'ok' as const;
  if (state === 'merged') return 'accent' as const;
  return 'neutral' as const;
}

function InboxRow({ row, accountLabel, onOpen }: { row: Row; accountLabel?: string; onOpen: (url: string) => void }) {
  const i = row.item;
  const url = webUrl(i.web_url);
  let title: string;
  let ref: string;
  let badges: React.ReactNode;
  if (row.kind === 'releases') {
    title = row.item.name || row.item.tag;
    ref = `${i.repo} ${row.item.tag}`;
    badges = (
      <>
        {row.item.draft && <Badge>draft</Badge>}
        {row.item.prerelease && <Badge tone="warn">pre-release</Badge>}
      </>
    );
  } else {
    title = row.item.title;
    ref = `${i.repo}#${row.item.number}`;
    badges = (
      <>
        <Badge tone={stateTone(row.item.state)}>{row.item.state}</Badge>
        {row.kind === 'prs' && row.item.draft && <Badge>draft</Badge>}
        {row.kind === 'prs' && row.item.review_decision && <Badge tone="info">{row.item.review_decision.toLowerCase().replace(/_/g, ' ')}</Badge>}
        {row.kind === 'issues' &&
          row.item.labels.map((l) => (
            <Badge key={l} tone="info">
              {l}
            </Badge>
          ))}
      </>
    );
  }
  return (
    <li className="inbox-item" aria-label={`${ref} ${title}`}>
      <div className="inbox-item-main">
        <span className="inbox-title">{title}</span>
        <span className="inbox-meta">
          <span className="mono">{ref}</span>
          {row.kind === 'prs' && (row.item.source_branch || row.item.target_branch) && (
            <span className="mono">
              {' '}
              {branchesText(row.item.source_branch, row.item.target_branch)}
            </span>
          )}
          {row.item.author && <> · {row.item.author}</>} · {row.when.slice(0, 10)}
        </span>
      </div>
      <div className="inbox-badges">
        {badges}
        <Badge title={accountLabel}>
          {providerLabel(i.provider)} · {i.host}
        </Badge>
        {url && (
          <Button small onClick={() => onOpen(url)} aria-label={`Open ${ref} in the browser`}>
            Open
          </Button>
        )}
      </div>
    </li>
  );
}

/** A request's branches; a side the forge did not name is left out rather than shown as an empty "→". */
export function branchesText(source: string | null | undefined, target: string | null | undefined): string {
  if (source && target) return `${source} → ${target}`;
  if (source) return `from ${source}`;
  return target ? `into ${target}` : '';
}
