// The branches of one repository: switch to one (a remote one gets a local branch that tracks
// it), create one, push one (a branch not yet on the remote is published and tracks it there),
// delete one, and see plainly when edits in the way were set aside into the stash list.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { api, gitOk } from '../../api/commands';
import { refsApi } from '../../api/refs';
import { checkPush, cleanGitText, confirmPush, savedForLater, type GateVerdict } from '../../api/repo';
import type { BranchInfo, CheckoutResult, GitOutput } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Spinner, useConfirm } from '../../components/ui';
import { errorText, relativeTime } from '../../lib/format';
import { GateDialog } from '../changes/RemoteBar';
import { DropHint, useDropClassify, type DropOffer } from '../history/DropHint';
import { BranchNameSuggest } from './BranchNameSuggest';
import { Check, GitOutputView, matchesFilter, Notice, useActions, useLoad, useReloadOnChange } from './shared';

/** Why a branch cannot be pushed from here. */
export const noOriginReason = 'This repository has no remote named origin, which pushes from here go to. Add it first.';

/** Why the checked-out branch offers no delete. */
export const currentBranchReason = 'This is the branch checked out now. Switch to another branch to delete it.';

// push_branch always pushes to this remote.
const pushRemote = 'origin';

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

function BranchRow({ branch, children }: { branch: BranchInfo; children?: ReactNode }) {
  const meta: string[] = [];
  if (branch.last_commit_summary) meta.push(branch.last_commit_summary);
  if (branch.last_commit_timestamp !== null) meta.push(relativeTime(branch.last_commit_timestamp));
  return (
    <li className={`rf-row${branch.is_head ? ' rf-row-selected' : ''}`} data-branch={branch.name} tabIndex={-1}>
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
      {children && <div className="rf-row-actions">{children}</div>}
    </li>
  );
}

type PendingGate = { verdict: Exclude<GateVerdict, { kind: 'allow' }>; branch: BranchInfo };

export function BranchesTab({ repoPath, onCherryPick }: { repoPath: string; /** Opens the Workbench with this commit to cherry-pick. */ onCherryPick?: (oid: string) => void }) {
  const branches = useLoad(() => refsApi.branches(repoPath), [repoPath]);
  const actions = useActions();
  const confirm = useConfirm();
  const [filter, setFilter] = useState('');
  const [newName, setNewName] = useState('');
  const [switchToNew, setSwitchToNew] = useState(true);
  const [result, setResult] = useState<CheckoutResult | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const [output, setOutput] = useState<{ title: string; out: GitOutput } | null>(null);
  const [gate, setGate] = useState<PendingGate | null>(null);
  const tabRef = useRef<HTMLDivElement>(null);
  // The local branch whose row takes the keyboard once the list read again shows it (as the
  // current one when `head`): the button pressed went away with what it did (Switch on the branch
  // now current, Delete with its row, Create emptied), and the focus with it.
  const [focusRow, setFocusRow] = useState<{ name: string; head: boolean; from: Element } | null>(null);
  // The button the keyboard pressed, when it is in this tab (Enter in the name's field keeps the
  // focus there, for the next name).
  const keyboardHere = () => {
    const a = document.activeElement;
    return a instanceof HTMLButtonElement && tabRef.current?.contains(a) ? a : null;
  };
  useEffect(() => {
    if (!focusRow || !branches.data) return;
    const b = branches.data.local.find((l) => l.name === focusRow.name);
    if (!b || (focusRow.head && !b.is_head)) return;
    setFocusRow(null);
    const a = document.activeElement;
    // Only a focus that was lost or is still on the control pressed (disabled now, or soon); one
    // the user moved elsewhere meanwhile stays there.
    if (a && a !== document.body && a !== focusRow.from && a.isConnected && !a.matches(':disabled')) return;
    [...(tabRef.current?.querySelectorAll<HTMLElement>('li[data-branch]') ?? [])].find((li) => li.dataset.branch === b.name)?.focus();
  }, [focusRow, branches.data]);

  // Pushes go to origin; while the remotes are not known, git is left to say.
  const remotes = useLoad(async () => (await refsApi.repoStatus(repoPath)).remotes, [repoPath]);
  const noOrigin = remotes.data !== null && !remotes.data.some((r) => r.name === pushRemote);
  useReloadOnChange(repoPath, branches.reload, remotes.reload);

  const clearNotes = () => {
    setResult(null);
    setDone(null);
    setOutput(null);
  };

  const checkout = (name: string) => {
    const fromKeys = keyboardHere();
    return actions.run(`checkout:${name}`, async () => {
      clearNotes();
      const res = await refsApi.checkout(repoPath, name, false);
      setResult(res);
      if (fromKeys) setFocusRow({ name: res.branch, head: true, from: fromKeys });
      branches.reload();
    });
  };

  const create = async (e: FormEvent) => {
    e.preventDefault();
    const name = newName.trim();
    if (!name) return;
    const fromKeys = keyboardHere();
    const ok = await actions.run('create', async () => {
      clearNotes();
      if (switchToNew) setResult(await refsApi.checkout(repoPath, name, true));
      else {
        await refsApi.createBranch(repoPath, name);
        setDone(`Created ${name} at the current commit.`);
      }
      if (fromKeys) setFocusRow({ name, head: switchToNew, from: fromKeys });
      branches.reload();
    });
    if (ok) setNewName('');
  };

  const current = branches.data?.local.find((b) => b.is_head)?.name ?? null;

  const remove = (b: BranchInfo) => {
    const fromKeys = keyboardHere();
    // The row after the deleted one (else the one before) takes the keyboard once it is gone.
    const rows = branches.data?.local ?? [];
    const at = rows.findIndex((r) => r.name === b.name);
    const neighbour = rows[at + 1] ?? rows[at - 1] ?? null;
    return actions.run(`delete:${b.name}`, async () => {
      clearNotes();
      // Read afresh: the list on screen may be older than the last commit.
      const merged = await refsApi.mergedBranches(repoPath);
      const lost = `Deleting it loses those commits unless another branch or a tag holds them.`;
      let force = false;
      if (!merged.has(b.name)) {
        const yes = await confirm({
          title: `Delete ${b.name}?`,
          message: `${b.name} has commits that ${current ? `the current branch ${current}` : 'the current commit'} does not contain. ${lost}`,
          confirmLabel: 'Delete anyway',
          danger: true,
        });
        if (!yes) return;
        force = true;
      }
      const title = `Delete ${b.name}`;
      let out = await refsApi.deleteBranch(repoPath, b.name, force);
      if (!force && !gitOk(out)) {
        // git weighs a branch with an upstream against that upstream, and may still refuse.
        const yes = await confirm({
          title: `Delete ${b.name}?`,
          message: `git refused the plain delete: ${cleanGitText(out.stderr || out.stdout).trim()} Forcing it loses any commits only this branch holds.`,
          confirmLabel: 'Delete anyway',
          danger: true,
        });
        if (yes) out = await refsApi.deleteBranch(repoPath, b.name, true);
      }
      if (gitOk(out)) {
        setDone(out.stdout.trim() || `Deleted ${b.name}.`);
        if (fromKeys && neighbour) setFocusRow({ name: neighbour.name, head: false, from: fromKeys });
      } else setOutput({ title, out });
      branches.reload();
    });
  };

  const pushTitle = (b: BranchInfo) => (b.upstream ? `Push ${b.name}` : `Publish ${b.name} to ${pushRemote}`);

  const push = async (b: BranchInfo) => {
    await actions.run(`push:${b.name}`, async () => {
      clearNotes();
      const verdict = await checkPush(repoPath, b.name, false);
      if (verdict.kind !== 'allow') {
        setGate({ verdict, branch: b });
        return;
      }
      await runPush(b);
    });
  };

  // Only after the gate allowed it (or recorded the user's yes).
  const runPush = async (b: BranchInfo) => {
    try {
      setOutput({ title: pushTitle(b), out: await refsApi.pushBranch(repoPath, b.name, !b.upstream) });
    } catch (e) {
      // With offline mode on, the push waits in the queue: that is no failure.
      if (!savedForLater(errorText(e))) throw e;
      setDone(errorText(e));
    }
    branches.reload();
  };

  const confirmGate = async () => {
    if (!gate) return;
    const b = gate.branch;
    setGate(null);
    await actions.run(`push:${b.name}`, async () => {
      const verdict = await confirmPush(repoPath, b.name, false);
      if (verdict.kind !== 'allow') {
        setGate({ verdict, branch: b });
        return;
      }
      await runPush(b);
    });
  };

  const local = (branches.data?.local ?? []).filter((b) => matchesFilter(filter, b.name, b.last_commit_summary));
  const remote = checkoutableRemotes(branches.data?.remote ?? []).filter((b) =>
    matchesFilter(filter, b.name, b.last_commit_summary),
  );
  const idle = actions.busy === null;

  // A branch name, commit id or link pasted or dropped into the filter box.
  const drop = useDropClassify('branches');
  const known = (name: string) =>
    (branches.data?.local ?? []).some((b) => b.name === name) || checkoutableRemotes(branches.data?.remote ?? []).some((b) => b.name === name);
  const dropOffer = (): DropOffer => {
    const g = drop.guess;
    if (!g) return null;
    const a = g.action.action;
    // A name with slashes (feature/x) reads as a path; a branch of that name is still a branch.
    if (a === 'checkout' || (a === 'open_file' && known(g.payload)))
      return current === g.payload
        ? null
        : {
            label: `Switch to ${g.payload}`,
            run: () => {
              drop.clear();
              return checkout(g.payload);
            },
          };
    if (a === 'cherry_pick' && onCherryPick)
      return {
        label: 'Cherry-pick it in the Workbench',
        run: () => {
          drop.clear();
          onCherryPick(g.payload);
        },
      };
    if (a === 'open_url')
      return {
        label: 'Open the link',
        run: () =>
          actions.run('open-url', async () => {
            await api.openUrl(g.payload);
            drop.clear();
          }),
      };
    return null;
  };
  const dropElse = (): string => {
    const g = drop.guess;
    if (!g) return '';
    switch (g.action.action) {
      case 'checkout':
        return `${g.payload} is the branch checked out now.`;
      case 'cherry_pick':
        return 'A commit: cherry-pick it in the Workbench tab, which lists the commits of every branch.';
      case 'clone':
        return 'A repository to clone: use Clone… in the repository list.';
      default:
        return 'The filter shows the branches that match it.';
    }
  };

  return (
    <div className="rf-tab" aria-label="Branches" ref={tabRef}>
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
        <Button type="submit" variant="primary" disabled={!newName.trim() || !idle} busy={actions.busy === 'create'}>
          Create
        </Button>
      </form>
      <BranchNameSuggest repoPath={repoPath} onPick={setNewName} />

      {result && <CheckoutNote result={result} onDismiss={() => setResult(null)} />}
      {done && (
        <Notice tone="ok" onDismiss={() => setDone(null)}>
          {done}
        </Notice>
      )}
      {output && <GitOutputView title={output.title} out={output.out} />}
      <ErrorText error={actions.error} />

      <div className="rf-toolbar">
        <input
          className="rf-input rf-grow"
          type="search"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          placeholder="Filter branches"
          aria-label="Filter branches"
          {...drop.boxProps}
        />
        <Button small onClick={branches.reload} busy={branches.loading}>
          Reload
        </Button>
      </div>
      <DropHint guess={drop.guess} error={drop.error} offer={dropOffer()} onDismiss={drop.clear}>
        {dropElse()}
      </DropHint>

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
                <BranchRow key={b.name} branch={b}>
                  {!b.is_head && (
                    <Button small onClick={() => checkout(b.name)} disabled={!idle} busy={actions.busy === `checkout:${b.name}`} aria-label={`Switch ${b.name}`}>
                      Switch
                    </Button>
                  )}
                  <Button
                    small
                    onClick={() => push(b)}
                    disabled={noOrigin || !idle}
                    busy={actions.busy === `push:${b.name}`}
                    aria-label={b.upstream ? `Push ${b.name}` : `Publish ${b.name}`}
                    title={noOrigin ? noOriginReason : b.upstream ? `Push to ${pushRemote}` : `Push to ${pushRemote} and track it there from now on`}
                  >
                    {b.upstream ? 'Push' : 'Publish'}
                  </Button>
                  <Button
                    small
                    variant="danger"
                    onClick={() => remove(b)}
                    disabled={b.is_head || !idle}
                    busy={actions.busy === `delete:${b.name}`}
                    aria-label={`Delete ${b.name}`}
                    title={b.is_head ? currentBranchReason : undefined}
                    aria-description={b.is_head ? currentBranchReason : undefined}
                  >
                    Delete…
                  </Button>
                </BranchRow>
              ))}
            </ul>
          )}
          <h3 className="rf-subheading">Remote</h3>
          {remote.length === 0 ? (
            <EmptyState title={filter ? 'No remote branch matches' : 'No remote branches'} />
          ) : (
            <ul className="rf-list" aria-label="Remote branches">
              {remote.map((b) => (
                <BranchRow key={b.name} branch={b}>
                  <Button small onClick={() => checkout(b.name)} disabled={!idle} busy={actions.busy === `checkout:${b.name}`} aria-label={`Check out ${b.name}`}>
                    Check out
                  </Button>
                </BranchRow>
              ))}
            </ul>
          )}
        </>
      )}
      {gate && (
        <GateDialog pending={{ verdict: gate.verdict, force: false }} onCancel={() => setGate(null)} onConfirm={confirmGate} />
      )}
    </div>
  );
}
