// Text pasted or dropped into a search or filter box may be more than a search: a commit id, a
// link, a path or a branch name. The classifier names the action it maps to on this surface; the
// hint under the box offers that action with the classifier's note, and the text stays in the box.
import { useCallback, useRef, useState, type ClipboardEvent, type DragEvent, type ReactNode } from 'react';
import { uxApi } from '../../api/commands';
import type { UxDropAction, UxDropSurface } from '../../api/types';
import { Button, ErrorText } from '../../components/ui';
import { dropPayload } from '../repos/DropTools';
import './dropHint.css';

export interface DropGuess {
  payload: string;
  action: UxDropAction;
}

/** The text a drop brings: of links or files the first one (a file as its path), else the text. */
function droppedText(data: DataTransfer | null): string {
  if (!data) return '';
  const first = data.getData('text/uri-list') ? dropPayload(data).split('\n')[0] : '';
  return first || data.getData('text/plain');
}

export function useDropClassify(surface: UxDropSurface) {
  const [guess, setGuess] = useState<DropGuess | null>(null);
  const [error, setError] = useState<unknown>(null);
  const asked = useRef(0);

  const classify = useCallback(
    async (payload: string) => {
      const mine = ++asked.current;
      setError(null);
      setGuess(null);
      if (payload.trim() === '') return;
      try {
        const action = await uxApi.dndClassify(payload, surface);
        if (mine === asked.current) setGuess(action.action === 'noop' ? null : { payload: payload.trim(), action });
      } catch (e) {
        if (mine === asked.current) setError(e);
      }
    },
    [surface],
  );

  const clear = useCallback(() => {
    ++asked.current;
    setGuess(null);
    setError(null);
  }, []);

  const onPaste = (e: ClipboardEvent<HTMLInputElement>) => void classify(e.clipboardData?.getData('text') ?? '');
  const onDrop = (e: DragEvent<HTMLInputElement>) => void classify(droppedText(e.dataTransfer));

  return { guess, error, clear, classify, boxProps: { onPaste, onDrop } };
}

/** One offer for the guess: the button's label and what it does, or null when nothing is offered. */
export type DropOffer = { label: string; run: () => unknown } | null;

export function DropHint({
  guess,
  error,
  offer,
  onDismiss,
  children,
}: {
  guess: DropGuess | null;
  error: unknown;
  offer: DropOffer;
  onDismiss: () => void;
  /** Said when no action is offered here. */
  children?: ReactNode;
}) {
  if (error) return <ErrorText error={error} />;
  if (!guess) return null;
  return (
    <div className="qm-drop-hint" role="status" aria-label="Suggested action">
      <span className="qm-drop-hint-text">
        <code className="qm-drop-hint-payload">{guess.payload}</code> <span className="qm-muted">({guess.action.note})</span>
      </span>
      {offer ? (
        <Button small variant="primary" onClick={() => void offer.run()}>
          {offer.label}
        </Button>
      ) : (
        children && <span className="qm-muted">{children}</span>
      )}
      <Button small variant="ghost" onClick={onDismiss} aria-label="Dismiss the suggestion">
        Dismiss
      </Button>
    </div>
  );
}
