// The branches of one repository: switch to one (a remote one gets a local branch that tracks
// it), create one, and see plainly when edits in the way were set aside into the stash list.
import { useState, type FormEvent } from 'react';
import { refsApi } from '../../api/refs';
import type { BranchInfo, CheckoutResult } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { relativeTime } from '../../lib/format';
import { Check, matchesFilter, Notice, useActions, useLoad } from './shared';

/** Remote branches one can check out: a remote's HEAD is an alias, not a branch of its own. */
export function checkoutableRemotes(remote: BranchInfo[]): BranchInfo[] {
  return remote.filter((b) => !b.name.endsWith('/HEAD'));
}

function CheckoutNote({ result, onDismiss }: { result: CheckoutResult; onDismiss: () => void }) {
  return (
    <Notice tone={result.stashed ? 'warn' : 'ok'} onDismiss={onDismiss}>
      <div>
        Switched to <strong className="rf-mono">{result.branch}</strong>
        {result.tracking && (
          <>
            {' '}
            (new local branch tracking <span className="rf-mono">{result.tracking}</span>)
          </>
        )}
        .
      </div>
      {result.stashed && (
        <div>
          Uncommitted edits were in the way, so they were set aside in the stash list as{' '}
          <strong>“{result.stashed}”</strong>. Apply or pop that stash under Stashes to get them back.
        </div>
      )}
    </Notice>
  );
}

function BranchRow({
  branch,
  actionLabel,
  disabled,
  busy,
  onCheckout,
}: {
  branch: BranchInfo;
  actionLabel: string;
  disabled: boolean;
  busy: boolean;
  onCheckout: () => void;
}) {
  const meta: string[] = [];
  if (branch.last_commit_summary) meta.push(branch.last_commit_summary);
  if (branch.last_commit_timestamp !== null) meta.push(relativeTime(branch.last_commit_timestamp));
  return (
    <li className={`rf-row${branch.is_head ? ' rf-row-selected' : ''}`}>
      <div className="rf-row-main">
        <div className="rf-row-title">
          <span className="rf-mono">{branch.name}</span>
          {branch.is_head && <Badge tone="accent">current</Badge>}
          {branch.upstream && <span className="rf-muted rf-mono">→ {branch.upstream}</span>}
          {branch.ahead > 0 && (
            <span className="rf-ahead" title={`${branch.ahead} commits not on the upstream`}>
              ↑{branch.ahead}
            </span>
          )}
          {branch.behind > 0 && (
            <span className="rf-behind" title={`${branch.behind} commits only on the upstream`}>
              ↓{branch.behind}
            </span>
          )}
        </div>
        {meta.length > 0 && <div className="rf-row-meta">{meta.join(' · ')}</div>}
      </div>
      {!branch.is_head && (
        <div className="rf-row-actions">
          <Button small onClick={onCheckout} disabled={disabled} busy={busy} aria-label={`${actionLabel} ${branch.name}`}>
            {actionLabel}
          </Button>
        </div>
      )}
    </li>
  );
}

export function BranchesTab({ repoPath }: { repoPath: string }) {
  const branches = useLoad(() => refsApi.branches(repoPath), [repoPath]);
  const actions = useActions();
  const [filter, setFilter] = useState('');
  const [newName, setNewName] = useState('');
  const [switchToNew, setSwitchToNew] = useState(true);
  const [result, setResult] = useState<CheckoutResult | null>(null);
  const [created, setCreated] = useState<string | null>(null);

  const checkout = (name: string) =>
    actions.run(`checkout:${name}`, async () => {
      setResult(null);
      setCreated(null);
      const res = await refsApi.checkout(repoPath, name, false);
      setResult(res);
      branches.reload();
    });

  const create = async (e: FormEvent) => {
    e.preventDefault();
    const name = newName.trim();
    if (!name) return;
    const ok = await actions.run('create', async () => {
      setResult(null);
      setCreated(null);
      if (switchToNew) setResult(await refsApi.checkout(repoPath, name, true));
      else {
        await refsApi.createBranch(repoPath, name);
        setCreated(name);
      }
      branches.reload();
    });
    if (ok) setNewName('');
  };

  const local = (branches.data?.local ?? []).filter((b) => matchesFilter(filter, b.name, b.last_commit_summary));
  const remote = checkoutableRemotes(branches.data?.remote ?? []).filter((b) =>
    matchesFilter(filter, b.name, b.last_commit_summary),
  );

  return (
    <div className="rf-tab" aria-label="Branches">
      <form className="rf-form" onSubmit={create} aria-label="New branch">
        <label className="rf-check">
          <span>New branch</span>
          <input
            className="rf-input rf-input-mono"
            value={newName}
            onChange={(e) => setNewName(e.target.value)}
            placeholder="feature/name"
            aria-label="New branch name"
          />
        </label>
        <Check checked={switchToNew} onChange={setSwitchToNew}>
          Switch to it
        </Check>
        <Button type="submit" variant="primary" disabled={!newName.trim() || actions.busy !== null} busy={actions.busy === 'create'}>
          Create
        </Button>
      </form>

      {result && <CheckoutNote result={result} onDismiss={() => setResult(null)} />}
      {created && (
        <Notice tone="ok" onDismiss={() => setCreated(null)}>
          Created <strong className="rf-mono">{created}</strong> at the current commit.
        </Notice>
      )}
      <ErrorText error={actions.error} />

      <div className="rf-toolbar">
        <input
          className="rf-input rf-grow"
          type="search"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          placeholder="Filter branches"
          aria-label="Filter branches"
        />
        <Button small onClick={branches.reload} busy={branches.loading}>
          Reload
        </Button>
      </div>

      <ErrorText error={branches.error} />
      {branches.loading && !branches.data && <Spinner label="Loading branches" />}
      {branches.data && (
        <>
          <h3 className="rf-subheading">Local</h3>
          {local.length === 0 ? (
            <EmptyState title={filter ? 'No local branch matches' : 'No local branches yet'} />
          ) : (
            <ul className="rf-list" aria-label="Local branches">
              {local.map((b) => (
                <BranchRow
                  key={b.name}
                  branch={b}
                  actionLabel="Switch"
                  disabled={actions.busy !== null}
                  busy={actions.busy === `checkout:${b.name}`}
                  onCheckout={() => checkout(b.name)}
                />
              ))}
            </ul>
          )}
          <h3 className="rf-subheading">Remote</h3>
          {remote.length === 0 ? (
            <EmptyState title={filter ? 'No remote branch matches' : 'No remote branches'} />
          ) : (
            <ul className="rf-list" aria-label="Remote branches">
              {remote.map((b) => (
                <BranchRow
                  key={b.name}
                  branch={b}
                  actionLabel="Check out"
                  disabled={actions.busy !== null}
                  busy={actions.busy === `checkout:${b.name}`}
                  onCheckout={() => checkout(b.name)}
                />
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}
