// One commit: who, when, its parents, the files it changed, and the diff of the chosen file.
// From a file, its history and its blame at this commit are one step away.
import { useEffect, useState } from 'react';
import { api } from '../../api/commands';
import { commitFileSides, type SidePair } from '../../api/history';
import type { CommitFileChange, CommitInfo } from '../../api/types';
import { Button, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { fullDate } from '../../lib/format';
import { DiffView } from '../../monaco/DiffView';

/** `line` (1-based) is the line to show and ask about first, when the file was opened at one. */
export type FileTool = { kind: 'history' | 'blame'; file: string; revspec: string; line?: number };

const statusLetter: Record<string, string> = {
  added: 'A',
  deleted: 'D',
  modified: 'M',
  renamed: 'R',
  copied: 'C',
  type_changed: 'T',
};

export function CommitDetails({
  repoPath,
  commit,
  onOpenTool,
  onSelectOid,
}: {
  repoPath: string;
  commit: CommitInfo;
  onOpenTool: (tool: FileTool) => void;
  onSelectOid: (oid: string) => void;
}) {
  const [files, setFiles] = useState<CommitFileChange[] | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [chosen, setChosen] = useState<CommitFileChange | null>(null);
  const [sides, setSides] = useState<SidePair | null>(null);
  const [sidesError, setSidesError] = useState<unknown>(null);

  useEffect(() => {
    let live = true;
    setFiles(null);
    setError(null);
    setChosen(null);
    api.commitChanges(repoPath, commit.oid).then(
      (list) => {
        if (!live) return;
        setFiles(list);
        if (list.length > 0) setChosen(list[0]);
      },
      (e) => live && setError(e),
    );
    return () => {
      live = false;
    };
  }, [repoPath, commit.oid]);

  useEffect(() => {
    let live = true;
    setSides(null);
    setSidesError(null);
    if (!chosen) return;
    commitFileSides(repoPath, commit, chosen).then(
      (s) => live && setSides(s),
      (e) => live && setSidesError(e),
    );
    return () => {
      live = false;
    };
  }, [repoPath, commit, chosen]);

  return (
    <section className="qm-commit-details" aria-label={`Commit ${commit.short_oid}`}>
      <header className="qm-commit-head">
        <h3 className="qm-commit-title">{commit.summary}</h3>
        <dl className="qm-commit-meta">
          <dt>Commit</dt>
          <dd className="qm-mono">{commit.oid}</dd>
          <dt>Author</dt>
          <dd>
            {commit.author_name} &lt;{commit.author_email}&gt;
          </dd>
          <dt>Date</dt>
          <dd>{fullDate(commit.timestamp)}</dd>
          {commit.parents.length > 0 && (
            <>
              <dt>{commit.parents.length > 1 ? 'Parents' : 'Parent'}</dt>
              <dd>
                {commit.parents.map((p) => (
                  <button key={p} type="button" className="qm-link qm-mono" onClick={() => onSelectOid(p)}>
                    {p.slice(0, 7)}
                  </button>
                ))}
              </dd>
            </>
          )}
        </dl>
      </header>
      <ErrorText error={error} />
      {!files && !error && <Spinner label="Loading the changed files" />}
      {files && files.length === 0 && <EmptyState title="This commit changes no files." />}
      {files && files.length > 0 && (
        <ul className="qm-commit-files" aria-label="Changed files">
          {files.map((f) => (
            <li key={f.path} className={`qm-commit-file${chosen?.path === f.path ? ' qm-commit-file-selected' : ''}`}>
              <button
                type="button"
                className="qm-row-button qm-commit-file-name"
                aria-pressed={chosen?.path === f.path}
                onClick={() => setChosen(f)}
                title={f.old_path ? `${f.old_path} → ${f.path}` : f.path}
              >
                <span className={`qm-mark qm-mark-${f.status}`} aria-label={f.status}>
                  {statusLetter[f.status] ?? '?'}
                </span>
                <span className="qm-path">{f.old_path ? `${f.old_path} → ${f.path}` : f.path}</span>
                {!f.binary && (
                  <span className="qm-stat">
                    <span className="qm-add">+{f.additions}</span> <span className="qm-del">−{f.deletions}</span>
                  </span>
                )}
              </button>
              <Button small variant="ghost" onClick={() => onOpenTool({ kind: 'history', file: f.path, revspec: commit.oid })}>
                History
              </Button>
              {f.status !== 'deleted' && (
                <Button small variant="ghost" onClick={() => onOpenTool({ kind: 'blame', file: f.path, revspec: commit.oid })}>
                  Blame
                </Button>
              )}
            </li>
          ))}
        </ul>
      )}
      {chosen && (
        <div className="qm-commit-diff">
          <ErrorText error={sidesError} />
          {!sides && !sidesError && <Spinner label="Loading the diff" />}
          {sides?.binary && <EmptyState title="Binary file: no text diff to show." />}
          {sides && !sides.binary && (
            <DiffView
              original={sides.original}
              modified={sides.modified}
              path={chosen.path}
              label={`Changes to ${chosen.path} in ${commit.short_oid}`}
            />
          )}
        </div>
      )}
    </section>
  );
}
