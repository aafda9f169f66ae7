// A file's history (the commits that changed it, following renames) and its blame at a commit,
// with who changed one chosen line.
import { useEffect, useState } from 'react';
import { api } from '../../api/commands';
import type { BlameLine, CommitInfo, FileHistoryEntry } from '../../api/types';
import { Button, EmptyState, ErrorText, Spinner, VirtualList } from '../../components/ui';
import { fullDate, relativeTime } from '../../lib/format';
import { AiFileTools } from './AiFileTools';
import { blameRows } from './blame';
import type { FileTool } from './CommitDetails';
import { LineBlame } from './LineBlame';
import { useOnChange } from '../../lib/useOnChange';

function useLoad<T>(load: () => Promise<T>, deps: unknown[]) {
  const [value, setValue] = useState<T | null>(null);
  const [error, setError] = useState<unknown>(null);
  useEffect(() => {
    let live = true;
    setValue(null);
    setError(null);
    load().then(
      (v) => live && setValue(v),
      (e) => live && setError(e),
    );
    return () => {
      live = false;
    };
  }, deps);
  return { value, error };
}

function FileHistory({ repoPath, file, onSelect }: { repoPath: string; file: string; onSelect: (c: CommitInfo) => void }) {
  const { value, error } = useLoad<FileHistoryEntry[]>(() => api.fileHistory(repoPath, file), [repoPath, file]);
  if (error) return <ErrorText error={error} />;
  if (!value) return <Spinner label="Loading the file's history" />;
  if (value.length === 0) return <EmptyState title="No commit changed this file." />;
  return (
    <ol className="qm-file-history" aria-label={`History of ${file}`}>
      {value.map((h) => (
        <li key={h.commit.oid}>
          <button type="button" className="qm-row-button qm-file-history-row" onClick={() => onSelect(h.commit)}>
            <span className="qm-commit-oid">{h.commit.short_oid}</span>
            <span className={`qm-mark qm-mark-${h.change_kind}`}>{h.change_kind}</span>
            <span className="qm-commit-summary">
              {h.commit.summary}
              {h.old_path && <span className="qm-muted"> (from {h.old_path})</span>}
            </span>
            <span className="qm-commit-author">{h.commit.author_name}</span>
            <span className="qm-commit-age" title={fullDate(h.commit.timestamp)}>
              {relativeTime(h.commit.timestamp)}
            </span>
          </button>
        </li>
      ))}
    </ol>
  );
}

const blameRowHeight = 20;

function Blame({
  repoPath,
  file,
  revspec,
  onSelectOid,
  line,
  onLine,
}: {
  repoPath: string;
  file: string;
  revspec: string;
  onSelectOid: (oid: string) => void;
  line: number | null;
  onLine: (line: number) => void;
}) {
  const { value, error } = useLoad<BlameLine[]>(() => api.blame(repoPath, file, revspec), [repoPath, file, revspec]);
  if (error) return <ErrorText error={error} />;
  if (!value) return <Spinner label="Loading the blame" />;
  if (value.length === 0) return <EmptyState title="The file is empty." />;
  return (
    <VirtualList
      items={blameRows(value)}
      rowHeight={blameRowHeight}
      itemKey={(l) => String(l.line_number)}
      label={`Blame of ${file}`}
      className="qm-blame"
      scrollToIndex={line === null ? null : line - 1}
      renderRow={(l) => (
        <div role="listitem" className={`qm-blame-row${l.runStart ? ' qm-blame-run' : ''}${l.line_number === line ? ' qm-blame-chosen' : ''}`}>
          <span className="qm-blame-meta">
            {l.runStart && (
              <button type="button" className="qm-link" title={`${l.summary} — ${fullDate(l.timestamp)}`} onClick={() => onSelectOid(l.commit_oid)}>
                {l.commit_short_oid} {l.author_name}
              </button>
            )}
          </span>
          <button type="button" className="qm-blame-no" aria-label={`Choose line ${l.line_number}`} aria-pressed={l.line_number === line} onClick={() => onLine(l.line_number)}>
            {l.line_number}
          </button>
          <code className="qm-blame-text">{l.content}</code>
        </div>
      )}
    />
  );
}

export function FileTools({
  repoPath,
  tool,
  onClose,
  onSelect,
  onSelectOid,
}: {
  repoPath: string;
  tool: FileTool;
  onClose: () => void;
  onSelect: (c: CommitInfo) => void;
  onSelectOid: (oid: string) => void;
}) {
  const [aiOpen, setAiOpen] = useState(false);
  const [line, setLine] = useState<number | null>(tool.line ?? null);
  useOnChange(tool, () => setLine(tool.line ?? null));
  return (
    <section className="qm-file-tools" aria-label={tool.kind === 'history' ? `History of ${tool.file}` : `Blame of ${tool.file}`}>
      <header className="qm-file-tools-head">
        <h3>
          {tool.kind === 'history' ? 'History' : 'Blame'}: <span className="qm-path">{tool.file}</span>
          {tool.kind === 'blame' && <span className="qm-muted"> at {tool.revspec.slice(0, 7)}</span>}
        </h3>
        <div className="qm-file-tools-buttons">
          <Button small variant="ghost" aria-expanded={aiOpen} onClick={() => setAiOpen((o) => !o)} title="Review, tests, doc comments and names for this file">
            {aiOpen ? 'Hide AI tools' : 'AI tools'}
          </Button>
          <Button small onClick={onClose} aria-label="Close the file panel">
            Close
          </Button>
        </div>
      </header>
      {aiOpen && <AiFileTools repoPath={repoPath} file={tool.file} revspec={tool.revspec} />}
      {tool.kind === 'history' ? (
        <FileHistory repoPath={repoPath} file={tool.file} onSelect={onSelect} />
      ) : (
        <>
          <LineBlame repoPath={repoPath} file={tool.file} line={line} onLine={setLine} onSelectOid={onSelectOid} />
          <Blame repoPath={repoPath} file={tool.file} revspec={tool.revspec} onSelectOid={onSelectOid} line={line} onLine={setLine} />
        </>
      )}
    </section>
  );
}
