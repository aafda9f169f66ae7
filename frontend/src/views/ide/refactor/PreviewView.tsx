// A computed refactor as the user reviews it: title and summary, warnings, every blocker, and
// each file with its hunks (a diff line by line). Apply is offered only for a preview without
// blockers that is complete; the native side checks it all again.
import type { IdeRefactorFilePreview, IdeRefactorPreview } from '../../../api/ideRefactor';
import { Badge, Button } from '../../../components/ui';
import { plural } from '../../../lib/format';

export function DiffLines({ text }: { text: string }) {
  return (
    <>
      {text.split('\n').map((line, i) => (
        <div key={i} className={`ide-mono ${line.startsWith('+') ? 'ide-after' : line.startsWith('-') ? 'ide-before' : 'ide-line'}`}>
          {line}
        </div>
      ))}
    </>
  );
}

function FileRows({
  file,
  onOpen,
  other,
  included,
  onInclude,
}: {
  file: IdeRefactorFilePreview;
  onOpen?: (rel: string, line: number) => void;
  /** A rename match outside the file it was asked in: the same text, perhaps another symbol. */
  other: boolean;
  included: boolean;
  onInclude?: (included: boolean) => void;
}) {
  const line = file.hunks[0]?.new_start_line ?? 1;
  return (
    <li className={`ide-match${other ? ' ide-refactor-other' : ''}${included ? '' : ' ide-refactor-left-out'}`}>
      <div className="ide-refactor-file">
        {onInclude && (
          <label className="ide-muted">
            <input type="checkbox" checked={included} onChange={(e) => onInclude(e.target.checked)} aria-label={`Include ${file.rel_path}`} /> include
          </label>
        )}
        {onOpen && file.kind === 'edit' ? (
          <button type="button" className="ide-link ide-mono" onClick={() => onOpen(file.rel_path, line)}>
            {file.rel_path}
          </button>
        ) : (
          <span className="ide-mono">{file.rel_path}</span>
        )}
        {file.kind && <Badge tone={file.kind === 'delete' ? 'danger' : file.kind === 'move' ? 'accent' : 'info'}>{file.kind}</Badge>}
        {file.edit_count !== null && <span className="ide-muted">{file.edit_count} edits</span>}
        {other && <Badge tone="warn">other file</Badge>}
      </div>
      {file.kind !== 'ai_patch' && file.diff && <div className="ide-mono ide-line">{file.diff}</div>}
      {file.blockers.map((b) => (
        <div key={b} className="ide-blocker">
          {b}
        </div>
      ))}
      {file.hunks.map((h, i) => (
        <div key={i} className="ide-hunk">
          {h.header && <div className="ide-mono ide-muted">{h.header}</div>}
          {h.diff && <DiffLines text={h.diff} />}
        </div>
      ))}
    </li>
  );
}

/** The rename preview without the files left out, its totals made to match what is kept. */
export function withoutFiles(preview: IdeRefactorPreview, leftOut: ReadonlySet<string>): IdeRefactorPreview {
  if (leftOut.size === 0) return preview;
  const files = preview.files.filter((f) => !leftOut.has(f.rel_path));
  const references = preview.references.filter((r) => !leftOut.has(r.rel_path));
  return {
    ...preview,
    files,
    references,
    total_files: files.length,
    total_edits: files.reduce((n, f) => n + (f.edit_count ?? 0), 0),
    total_references: references.length,
  };
}

export function PreviewView({
  preview,
  busy,
  onApply,
  onOpen,
  leftOut,
  onLeaveOut,
}: {
  preview: IdeRefactorPreview;
  busy: boolean;
  onApply: () => void;
  onOpen?: (rel: string, line: number) => void;
  /** Files of a rename the user left out, and how to change that. */
  leftOut?: ReadonlySet<string>;
  onLeaveOut?: (rel: string, leftOut: boolean) => void;
}) {
  const blocked = preview.blockers.length > 0;
  const rename = preview.kind === 'rename_symbol';
  const others = rename ? preview.files.filter((f) => f.rel_path !== preview.rel_path) : [];
  const kept = leftOut ? preview.files.filter((f) => !leftOut.has(f.rel_path)).length : preview.files.length;
  // With files left out, the summary counts what Apply writes, not what was computed.
  const left = preview.files.length - kept;
  const keptEdits = withoutFiles(preview, leftOut ?? new Set()).total_edits ?? 0;
  const summary = left > 0 ? `${plural(keptEdits, 'edit')} in ${plural(kept, 'file')} to apply; ${plural(left, 'file')} left out.` : preview.summary;
  return (
    <div role="region" aria-label="Refactor preview" className="ide-refactor-preview">
      <div className="ide-form">
        <strong className="ide-grow">{preview.title ?? preview.kind}</strong>
        {!blocked && !preview.truncated && (
          <Button small variant="danger" busy={busy} disabled={kept === 0} onClick={onApply}>
            Apply
          </Button>
        )}
      </div>
      {summary && (
        <p className="ide-muted" aria-label="What Apply does">
          {summary}
        </p>
      )}
      {others.length > 0 && (
        <p className="ide-refactor-warning" role="note">
          Rename matches by text: {others.length === 1 ? '1 other file has' : `${others.length} other files have`} the name{' '}
          {preview.symbol ?? ''} too, perhaps for something else. Untick a file to leave it out.
        </p>
      )}
      {preview.truncated && <p className="ide-blocker">The preview stopped at its limit, so it cannot be applied.</p>}
      {preview.warnings.map((w) => (
        <p key={w} className="ide-muted">
          {w}
        </p>
      ))}
      {blocked && (
        <ul className="ide-list" aria-label="Blockers">
          {preview.blockers.map((b) => (
            <li key={b} className="ide-blocker">
              {b}
            </li>
          ))}
        </ul>
      )}
      <ul className="ide-list" aria-label="Files">
        {preview.files.map((f, i) => (
          <FileRows
            key={`${f.rel_path}:${i}`}
            file={f}
            onOpen={onOpen}
            other={rename && f.rel_path !== preview.rel_path}
            included={!leftOut?.has(f.rel_path)}
            onInclude={rename && onLeaveOut ? (included) => onLeaveOut(f.rel_path, !included) : undefined}
          />
        ))}
      </ul>
      {preview.kind === 'safe_delete' && preview.references.length > 0 && (
        <ul className="ide-list" aria-label="References">
          {preview.references.map((r, i) => (
            <li key={i} className="ide-match">
              <button type="button" className="ide-link ide-mono" onClick={() => onOpen?.(r.rel_path, r.line)}>
                {r.rel_path}:{r.line}:{r.column}
              </button>
              <div className="ide-mono ide-line">{r.line_text}</div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
