// A computed refactor as the user reviews it: title and summary, warnings, every blocker, and
// each file with its hunks (a diff line by line). Apply is offered only for a preview without
// blockers that is complete; the native side checks it all again.
import type { IdeRefactorFilePreview, IdeRefactorPreview } from '../../../api/ideRefactor';
import { Badge, Button } from '../../../components/ui';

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

function FileRows({ file, onOpen }: { file: IdeRefactorFilePreview; onOpen?: (rel: string, line: number) => void }) {
  const line = file.hunks[0]?.new_start_line ?? 1;
  return (
    <li className="ide-match">
      <div className="ide-refactor-file">
        {onOpen && file.kind === 'edit' ? (
          <button type="button" className="ide-link ide-mono" onClick={() => onOpen(file.rel_path, line)}>
            {file.rel_path}
          </button>
        ) : (
          <span className="ide-mono">{file.rel_path}</span>
        )}
        {file.kind && <Badge tone={file.kind === 'delete' ? 'danger' : file.kind === 'move' ? 'accent' : 'info'}>{file.kind}</Badge>}
        {file.edit_count !== null && <span className="ide-muted">{file.edit_count} edits</span>}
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

export function PreviewView({
  preview,
  busy,
  onApply,
  onOpen,
}: {
  preview: IdeRefactorPreview;
  busy: boolean;
  onApply: () => void;
  onOpen?: (rel: string, line: number) => void;
}) {
  const blocked = preview.blockers.length > 0;
  return (
    <div role="region" aria-label="Refactor preview" className="ide-refactor-preview">
      <div className="ide-form">
        <strong className="ide-grow">{preview.title ?? preview.kind}</strong>
        {!blocked && !preview.truncated && (
          <Button small variant="danger" busy={busy} onClick={onApply}>
            Apply
          </Button>
        )}
      </div>
      {preview.summary && <p className="ide-muted">{preview.summary}</p>}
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
          <FileRows key={`${f.rel_path}:${i}`} file={f} onOpen={onOpen} />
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
