// Small pieces the AI text dialogs share: a copy button that says whether the clipboard took the
// text, and who wrote an answer.
import { useState } from 'react';
import { Button } from '../../components/ui';
import { errorText } from '../../lib/format';
import { copyText } from './CommitMenu';
import '../changes/changes.css';

export function CopyButton({ text, label = 'Copy', name, small = true }: { text: string; label?: string; name?: string; small?: boolean }) {
  const [note, setNote] = useState<{ ok: boolean; text: string } | null>(null);
  const copy = async () => {
    try {
      await copyText(text);
      setNote({ ok: true, text: 'Copied.' });
    } catch (e) {
      setNote({ ok: false, text: `The clipboard refused the text (${errorText(e)}). Select it above to copy it by hand.` });
    }
  };
  return (
    <span className="qm-ai-copy">
      <Button small={small} onClick={() => void copy()} aria-label={name}>
        {label}
      </Button>
      {note && (
        <span className={note.ok ? 'qm-ai-assist-note' : 'qm-error'} role={note.ok ? 'status' : 'alert'}>
          {' '}
          {note.text}
        </span>
      )}
    </span>
  );
}

/** "By provider · model", or the provider alone when the model is not known. */
export function byLine(provider: string | null | undefined, model?: string | null): string {
  if (!provider) return '';
  return model ? `By ${provider} · ${model}` : `By ${provider}`;
}
