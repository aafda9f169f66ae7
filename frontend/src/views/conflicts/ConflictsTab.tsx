// The conflicted files of a stopped merge, rebase, cherry-pick or revert: the stored versions
// side by side, the result to edit, and resolving by one version or by the edited text.
import { useEffect, useState } from 'react';
import { refsApi, stoppedOp } from '../../api/refs';
import type { ConflictFile } from '../../api/types';
import { Button, EmptyState, ErrorText, Spinner, useConfirm } from '../../components/ui';
import { Notice, useActions, useLoad } from '../refs/shared';
import { hasConflictMarkers, sideLabels, type SideLabels } from './conflicts';
import { OperationBar } from './OperationBar';
import '../refs/refs.css';

type Source = 'ours' | 'theirs' | 'base';

/** How the file came to conflict, from which of its versions exist. */
export function stageNote(file: ConflictFile, labels: SideLabels): string {
  const { base_oid, ours_oid, theirs_oid } = file.stages;
  if (!ours_oid) return `deleted in ${labels.ours.toLowerCase()}, changed in ${labels.theirs.toLowerCase()}`;
  if (!theirs_oid) return `changed in ${labels.ours.toLowerCase()}, deleted in ${labels.theirs.toLowerCase()}`;
  if (!base_oid) return 'added on both sides';
  return 'changed on both sides';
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
  useEffect(() => {
    if (versions.data) setResult(versions.data.working ?? '');
  }, [versions.data]);

  const take = (source: Source) =>
    actions.run(source, async () => {
      await refsApi.resolveWith(repoPath, file.path, source);
      onResolved(`Resolved ${file.path} with the ${source === 'base' ? 'common ancestor' : source === 'ours' ? labels.ours.toLowerCase() : labels.theirs.toLowerCase()} version.`);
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
                    aria-label={`Take ${c.title.toLowerCase()}`}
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
              <label className="rf-subheading" htmlFor="rf-conflict-result">
                Result
              </label>
              <textarea
                id="rf-conflict-result"
                className="rf-textarea rf-result"
                value={result ?? ''}
                onChange={(e) => setResult(e.target.value)}
                spellCheck={false}
              />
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

  const reload = () => {
    state.reload();
    files.reload();
  };
  const list = files.data ?? [];
  const current = list.find((f) => f.path === selected) ?? null;
  const labels = sideLabels(stoppedOp(state.data));

  return (
    <div className="rf-tab" aria-label="Conflicts">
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
