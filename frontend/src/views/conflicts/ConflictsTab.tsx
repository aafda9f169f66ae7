// The conflicted files of a stopped merge, rebase, cherry-pick or revert: the stored versions
// side by side, named by branch where that is known, and the result in the code editor with each
// conflict block tinted and settled by one side, the other or both; or a whole version taken.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { refsApi, stoppedOp } from '../../api/refs';
import type { ConflictFile } from '../../api/types';
import { Button, EmptyState, ErrorText, Spinner, useConfirm } from '../../components/ui';
import { CodeView, type LineHighlight } from '../../monaco/CodeView';
import { onRepoChanged, samePath } from '../../state/repoChanges';
import { Notice, useActions, useLoad } from '../refs/shared';
import {
  conflictHunks,
  hasConflictMarkers,
  markerLabels,
  settleHunks,
  sideLabels,
  sidePhrase,
  type ConflictHunk,
  type HunkChoice,
  type SideLabels,
  type SideNames,
} from './conflicts';
import { OperationBar } from './OperationBar';
import { ConflictAiHelp } from './ConflictAiHelp';
import '../refs/refs.css';
import './conflicts.css';

type Source = 'ours' | 'theirs' | 'base';

/** How the file came to conflict, from which of its versions exist. */
export function stageNote(file: ConflictFile, labels: SideLabels): string {
  const { base_oid, ours_oid, theirs_oid } = file.stages;
  if (!ours_oid) return `deleted in ${sidePhrase(labels.ours)}, changed in ${sidePhrase(labels.theirs)}`;
  if (!theirs_oid) return `changed in ${sidePhrase(labels.ours)}, deleted in ${sidePhrase(labels.theirs)}`;
  if (!base_oid) return 'added on both sides';
  return 'changed on both sides';
}

/**
 * The names of the two sides: the checked-out branch, and the other side as git wrote it after
 * the closing marker of a conflict block (the branch name given to the merge). Nothing else
 * records it in a form the window can read; unknown names fall back to the generic labels.
 */
async function readSideNames(repoPath: string, files: ConflictFile[]): Promise<SideNames> {
  const branch = refsApi.repoStatus(repoPath).then(
    (s) => (s.detached ? null : s.branch),
    () => null,
  );
  let incoming: string | null = null;
  // A block the user already settled by hand carries no label; a few files are enough to find one.
  for (const f of files.filter((c) => c.stages.ours_oid && c.stages.theirs_oid).slice(0, 3)) {
    try {
      const v = await refsApi.conflictVersions(repoPath, f.path);
      incoming = (v.working && !v.binary && markerLabels(v.working)?.theirs) || null;
    } catch {
      incoming = null;
    }
    if (incoming) break;
  }
  return { branch: await branch, incoming };
}

// The tinted lines of each conflict block: markers, our lines, the ancestor's, theirs.
function highlightsOf(hunks: ConflictHunk[]): LineHighlight[] {
  const out: LineHighlight[] = [];
  const span = (from: number, to: number, className: string, gutterClassName?: string) => {
    if (to >= from) out.push({ startLine: from, endLine: to, className, gutterClassName });
  };
  for (const h of hunks) {
    const oursEnd = (h.baseLine ?? h.separatorLine) - 1;
    span(h.startLine, h.startLine, 'qm-conflict-marker');
    span(h.startLine + 1, oursEnd, 'qm-conflict-ours', 'qm-conflict-gutter-ours');
    if (h.baseLine !== null) {
      span(h.baseLine, h.baseLine, 'qm-conflict-marker');
      span(h.baseLine + 1, h.separatorLine - 1, 'qm-conflict-base');
    }
    span(h.separatorLine, h.separatorLine, 'qm-conflict-marker');
    span(h.separatorLine + 1, h.endLine - 1, 'qm-conflict-theirs', 'qm-conflict-gutter-theirs');
    span(h.endLine, h.endLine, 'qm-conflict-marker');
  }
  return out;
}

/** The conflict blocks left in the result, each settled by a click. */
function HunkList({
  hunks,
  labels,
  onSettle,
  onShow,
}: {
  hunks: ConflictHunk[];
  labels: SideLabels;
  onSettle: (index: number, choice: HunkChoice) => void;
  onShow: (line: number) => void;
}) {
  if (hunks.length === 0) return <p className="rf-muted qm-hunks-none">No conflict blocks are left in the result.</p>;
  return (
    <ol className="qm-hunks" aria-label="Conflict blocks">
      {hunks.map((h, i) => {
        const n = i + 1;
        const choices: { choice: HunkChoice; text: string }[] = [
          { choice: 'ours', text: labels.ours },
          { choice: 'theirs', text: labels.theirs },
          { choice: 'both', text: 'Both' },
        ];
        return (
          <li key={`${h.startLine}-${h.endLine}`} className="qm-hunk">
            <button type="button" className="qm-hunk-where" onClick={() => onShow(h.startLine)} title="Show it in the result">
              Conflict {n}, lines {h.startLine}–{h.endLine}
            </button>
            {choices.map((c) => (
              <Button
                key={c.choice}
                small
                className={`qm-hunk-take qm-hunk-take-${c.choice}`}
                onClick={() => onSettle(i, c.choice)}
                aria-label={`Conflict ${n}: take ${c.choice === 'both' ? 'both' : sidePhrase(c.text)}`}
                title={c.choice === 'both' ? `Keep the lines of ${sidePhrase(labels.ours)}, then those of ${sidePhrase(labels.theirs)}` : undefined}
              >
                {c.text}
              </Button>
            ))}
          </li>
        );
      })}
    </ol>
  );
}

function FileResolver({
  repoPath,
  file,
  labels,
  onResolved,
}: {
  repoPath: string;
  file: ConflictFile;
  labels: SideLabels;
  onResolved: (text: string) => void;
}) {
  const versions = useLoad(() => refsApi.conflictVersions(repoPath, file.path), [repoPath, file.path]);
  const actions = useActions();
  const confirm = useConfirm();
  const [result, setResult] = useState<string | null>(null);
  const [reveal, setReveal] = useState<{ line: number; key: number } | null>(null);
  useEffect(() => {
    if (versions.data) setResult(versions.data.working ?? '');
  }, [versions.data]);
  const hunks = useMemo(() => conflictHunks(result ?? ''), [result]);
  const highlights = useMemo(() => highlightsOf(hunks), [hunks]);

  const take = (source: Source) =>
    actions.run(source, async () => {
      await refsApi.resolveWith(repoPath, file.path, source);
      onResolved(`Resolved ${file.path} with the ${source === 'base' ? 'common ancestor' : sidePhrase(source === 'ours' ? labels.ours : labels.theirs)} version.`);
    });

  const save = async () => {
    if (result === null) return;
    if (hasConflictMarkers(result)) {
      const yes = await confirm({
        title: 'Conflict markers are still in the text',
        message: 'The result still holds <<<<<<<, ======= and >>>>>>> lines. Save it like that anyway?',
        confirmLabel: 'Save anyway',
        danger: true,
      });
      if (!yes) return;
    }
    await actions.run('content', async () => {
      await refsApi.resolveWithContent(repoPath, file.path, result);
      onResolved(`Resolved ${file.path} with the edited text.`);
    });
  };

  const v = versions.data;
  const columns: { source: Source; title: string; text: string | null }[] = v
    ? [
        { source: 'ours', title: labels.ours, text: v.ours },
        { source: 'base', title: 'Common ancestor', text: v.base },
        { source: 'theirs', title: labels.theirs, text: v.theirs },
      ]
    : [];
  const idle = actions.busy === null;

  return (
    <section className="rf-pane" aria-label={`Resolve ${file.path}`}>
      <h3 className="rf-heading rf-mono">{file.path}</h3>
      <ErrorText error={versions.error} />
      <ErrorText error={actions.error} />
      {versions.loading && !v && <Spinner label="Loading versions" />}
      {v && (
        <>
          <div className="rf-versions">
            {columns.map((c) => (
              <div key={c.source} className="rf-version">
                <div className="rf-version-head">
                  <span>{c.title}</span>
                  <Button
                    small
                    onClick={() => take(c.source)}
                    disabled={c.text === null || !idle}
                    busy={actions.busy === c.source}
                    aria-label={`Take ${sidePhrase(c.title === 'Common ancestor' ? 'common ancestor' : c.title)}`}
                    title={c.text === null ? 'This version does not exist' : undefined}
                  >
                    Take
                  </Button>
                </div>
                {v.binary ? (
                  <pre>(binary)</pre>
                ) : (
                  <pre tabIndex={0} aria-label={c.title}>
                    {c.text ?? '(none: the file does not exist on this side)'}
                  </pre>
                )}
              </div>
            ))}
          </div>
          {v.binary ? (
            <p className="rf-muted">This file is binary: take one of the versions whole.</p>
          ) : (
            <>
              <ConflictAiHelp repoPath={repoPath} file={file.path} labels={labels} result={result ?? ''} onResult={setResult} />
              <h4 className="rf-subheading">Result</h4>
              <HunkList
                hunks={hunks}
                labels={labels}
                onSettle={(i, choice) => setResult((r) => settleHunks(r ?? '', { [i]: choice }))}
                onShow={(line) => setReveal((r) => ({ line, key: (r?.key ?? 0) + 1 }))}
              />
              {result !== null && (
                <>
                  <CodeView value={result} onChange={setResult} path={file.path} label="Result" highlights={highlights} reveal={reveal} />
                  <p className="rf-muted rf-keys-hint">Tab indents in the result. Press Esc to move on to the button below it.</p>
                </>
              )}
              <div className="rf-toolbar">
                <Button variant="primary" onClick={save} disabled={result === null || !idle} busy={actions.busy === 'content'}>
                  Save result and mark resolved
                </Button>
              </div>
            </>
          )}
        </>
      )}
    </section>
  );
}

export function ConflictsTab({ repoPath }: { repoPath: string }) {
  const state = useLoad(() => refsApi.mergeState(repoPath), [repoPath]);
  const files = useLoad(() => refsApi.conflictFiles(repoPath), [repoPath]);
  const [selected, setSelected] = useState<string | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const [names, setNames] = useState<SideNames>({});

  const { reload: reloadState } = state;
  const { reload: reloadFiles } = files;
  const reload = useCallback(() => {
    reloadState();
    reloadFiles();
  }, [reloadState, reloadFiles]);
  // A merge continued, a file resolved or a branch switched anywhere shows here too.
  useEffect(() => onRepoChanged((p) => samePath(p, repoPath) && reload()), [repoPath, reload]);

  const list = files.data ?? [];
  const listKey = list.map((f) => f.path).join('\n');
  useEffect(() => {
    // The old names stay until new ones are read, so the labels do not flicker on each reload.
    if (!files.data) return;
    let live = true;
    void readSideNames(repoPath, files.data).then((n) => live && setNames(n));
    return () => {
      live = false;
    };
  }, [repoPath, listKey, files.data !== null]);

  // A file resolved closes its resolver, and the button the keyboard pressed there with it: once
  // the list read again is drawn, the focus goes to the file now in the resolved one's place (else
  // the one before), else, with no conflict left, to the bar that continues the operation.
  const tabRef = useRef<HTMLDivElement>(null);
  const [refocus, setRefocus] = useState<{ from: Element; at: number; before: ConflictFile[] | null } | null>(null);
  useEffect(() => {
    // The state too, whose count of conflicts left enables Continue.
    if (!refocus || files.loading || state.loading || files.data === refocus.before) return;
    setRefocus(null);
    const a = document.activeElement;
    // Only a focus that was lost or is still on the button pressed; one moved elsewhere stays.
    if (a && a !== document.body && a !== refocus.from && a.isConnected && !a.matches(':disabled')) return;
    const picks = [...(tabRef.current?.querySelectorAll<HTMLButtonElement>('ul[aria-label="Conflicted files"] button.rf-pick') ?? [])];
    // Continue, never Abort: the first button of the bar, when it is enabled.
    const bar = tabRef.current?.querySelector<HTMLButtonElement>('[aria-label="Operation in progress"] button');
    (picks[Math.min(refocus.at, picks.length - 1)] ?? (bar && !bar.disabled ? bar : null))?.focus();
  }, [refocus, files.data, files.loading, state.loading]);

  const current = list.find((f) => f.path === selected) ?? null;
  const labels = sideLabels(stoppedOp(state.data), names);

  return (
    <div className="rf-tab" aria-label="Conflicts" ref={tabRef}>
      {state.data && <OperationBar repoPath={repoPath} state={state.data} onChanged={reload} />}
      {done && (
        <Notice tone="ok" onDismiss={() => setDone(null)}>
          {done}
        </Notice>
      )}
      <ErrorText error={state.error} />
      <ErrorText error={files.error} />
      {files.loading && !files.data && <Spinner label="Loading conflicts" />}
      {files.data && list.length === 0 && (
        <EmptyState title="No conflicts">When a merge, rebase, cherry-pick or revert stops on a conflict, its files are listed here.</EmptyState>
      )}
      {list.length > 0 && (
        <div className="rf-split">
          <ul className="rf-list" aria-label="Conflicted files">
            {list.map((f) => (
              <li key={f.path} className={`rf-row${f.path === selected ? ' rf-row-selected' : ''}`}>
                <button type="button" className="rf-pick" aria-pressed={f.path === selected} onClick={() => setSelected(f.path)}>
                  <span className="rf-mono">{f.path}</span>
                  <span className="rf-row-meta">
                    {stageNote(f, labels)}
                  </span>
                </button>
              </li>
            ))}
          </ul>
          {current ? (
            <FileResolver
              key={current.path}
              repoPath={repoPath}
              file={current}
              labels={labels}
              onResolved={(text) => {
                // The button pressed is disabled while its work runs: a focus on the page by now
                // was most likely on it.
                const a = document.activeElement ?? document.body;
                if (a === document.body || tabRef.current?.contains(a)) {
                  setRefocus({ from: a, at: Math.max(0, list.findIndex((f) => f.path === current.path)), before: files.data });
                }
                setDone(text);
                setSelected(null);
                reload();
              }}
            />
          ) : (
            <EmptyState title="Pick a file">Its versions are shown side by side.</EmptyState>
          )}
        </div>
      )}
    </div>
  );
}
