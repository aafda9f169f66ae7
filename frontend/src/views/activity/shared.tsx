// Small pieces the activity tabs share: a Markdown read-out shown as written, and a copy button
// that says whether the text reached the clipboard.
import { useState } from 'react';
import { api } from '../../api/commands';
import { Button } from '../../components/ui';
import { errorText } from '../../lib/format';

export function MarkdownBlock({ text, label }: { text: string; label: string }) {
  return (
    <pre className="activity-markdown" aria-label={label} tabIndex={0}>
      {text}
    </pre>
  );
}

export function CopyButton({ text, what }: { text: string; what: string }) {
  const [state, setState] = useState<{ ok: boolean; text: string } | null>(null);
  const copy = () => {
    setState(null);
    api
      .copyText(text)
      .then(() => setState({ ok: true, text: 'Copied' }))
      .catch((e) => setState({ ok: false, text: `${errorText(e)} Select the text and copy it by hand.` }));
  };
  return (
    <span className="activity-copy">
      <Button small onClick={copy}>
        Copy {what}
      </Button>
      {state && (
        <span className={state.ok ? 'activity-muted' : 'qm-error'} role={state.ok ? 'status' : 'alert'}>
          {state.text}
        </span>
      )}
    </span>
  );
}
