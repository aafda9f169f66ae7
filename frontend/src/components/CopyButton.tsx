// A copy button that says beside itself whether the clipboard took the text, and how to copy it
// by hand when it did not.
import { useState } from 'react';
import { copyText } from '../lib/clipboard';
import { errorText } from '../lib/format';
import { Button } from './ui';

export function CopyButton({
  text,
  label = 'Copy',
  name,
  small = true,
  copiedText = 'Copied.',
  refusedText = (error) => `The clipboard refused the text (${error}). Select it above to copy it by hand.`,
}: {
  text: string;
  label?: string;
  name?: string;
  small?: boolean;
  copiedText?: string;
  refusedText?: (error: string) => string;
}) {
  const [note, setNote] = useState<{ ok: boolean; text: string } | null>(null);
  const copy = async () => {
    setNote(null);
    try {
      await copyText(text);
      setNote({ ok: true, text: copiedText });
    } catch (e) {
      setNote({ ok: false, text: refusedText(errorText(e)) });
    }
  };
  return (
    <span className="qm-copy">
      <Button small={small} onClick={() => void copy()} aria-label={name}>
        {label}
      </Button>
      {note && (
        <span className={note.ok ? 'qm-copy-note' : 'qm-error'} role={note.ok ? 'status' : 'alert'}>
          {note.text}
        </span>
      )}
    </span>
  );
}
