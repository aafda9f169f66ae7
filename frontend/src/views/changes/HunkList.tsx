// The hunks of the chosen file's diff, each with its own stage, unstage or discard. One hunk is
// the selected one: the keys act on it (s stages, u unstages) and the diff scrolls to it.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { hunkLines } from '../../api/repo';
import type { HunkAction, IdeGitDiffHunk } from '../../api/types';
import { Button } from '../../components/ui';
import { shortcuts, withKey } from '../../lib/shortcuts';

/** The first changed lines of a hunk, enough to tell it from the others. */
function preview(h: IdeGitDiffHunk, max = 4): string[] {
  const body = h.patch.split('\n').slice(1);
  return body.filter((l) => l.startsWith('+') || l.startsWith('-')).slice(0, max);
}

export function HunkList({
  path,
  hunks,
  staged,
  selected,
  disabled,
  onSelect,
  onAction,
  open = true,
  onOpen,
}: {
  path: string;
  hunks: IdeGitDiffHunk[];
  /** The hunks are of the staged side (index against the last commit). */
  staged: boolean;
  selected: number;
  disabled: boolean;
  onSelect: (index: number) => void;
  onAction: (action: HunkAction, hunk: IdeGitDiffHunk) => void;
  /** Whether the hunks are listed; folded, only the head line shows. */
  open?: boolean;
  /** Where the list can be folded: asked to open or fold it. */
  onOpen?: (open: boolean) => void;
}) {
  const list = useRef<HTMLOListElement>(null);

  useEffect(() => {
    const row = list.current?.children[selected] as HTMLElement | undefined;
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [selected]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    e.stopPropagation();
    const next = Math.max(0, Math.min(hunks.length - 1, selected + (e.key === 'ArrowDown' ? 1 : -1)));
    onSelect(next);
    list.current?.querySelectorAll<HTMLButtonElement>('button.qm-chunk-select')[next]?.focus();
  };

  return (
    <div className="qm-chunks" aria-label={`Hunks of ${path}`} role="region">
      <div className="qm-chunks-head qm-muted">
        <span>
          {hunks.length} hunk{hunks.length === 1 ? '' : 's'} · keys: {staged ? 'u unstages' : 's stages'} the selected one
          {open ? ', ↑↓ choose' : ''}
        </span>
        {onOpen && (
          <button type="button" className="qm-link" aria-expanded={open} onClick={() => onOpen(!open)}>
            {open ? 'Hide the hunks' : 'Show the hunks'}
          </button>
        )}
      </div>
      {open && (
        <ol className="qm-chunk-list" ref={list} onKeyDown={onKeyDown}>
          {hunks.map((h, i) => (
            <li key={h.id} className={`qm-chunk${i === selected ? ' qm-chunk-selected' : ''}`}>
              <button
                type="button"
                className="qm-row-button qm-chunk-select"
                aria-pressed={i === selected}
                onClick={(e) => {
                  e.currentTarget.focus();
                  onSelect(i);
                }}
              >
                <span className="visually-hidden">Hunk {i + 1}: </span>
                <span className="qm-chunk-lines">{hunkLines(h)}</span>{' '}
                <span className="qm-chunk-stats">
                  <span className="qm-chunk-add">+{h.additions}</span> <span className="qm-chunk-del">−{h.deletions}</span>
                </span>
              </button>
              <pre className="qm-chunk-preview" aria-hidden="true">
                {preview(h).map((l, n) => (
                  <span key={n} className={l.startsWith('+') ? 'qm-chunk-add' : 'qm-chunk-del'}>
                    {l}
                    {'\n'}
                  </span>
                ))}
              </pre>
              <span className="qm-chunk-actions">
                {staged ? (
                  <Button small disabled={disabled} onClick={() => onAction('unstage', h)} title={withKey('Unstage this hunk', shortcuts.unstageHunk)}>
                    Unstage hunk
                  </Button>
                ) : (
                  <>
                    <Button small disabled={disabled} onClick={() => onAction('stage', h)} title={withKey('Stage this hunk', shortcuts.stageHunk)}>
                      Stage hunk
                    </Button>
                    <Button small variant="ghost" disabled={disabled} onClick={() => onAction('discard', h)} title="Discard this hunk from the working tree">
                      Discard hunk…
                    </Button>
                  </>
                )}
              </span>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
