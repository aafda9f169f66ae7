// Small pieces the activity tabs share: a Markdown read-out shown as written, and a copy button
// that says whether the text reached the clipboard.
import { CopyButton as SharedCopyButton } from '../../components/CopyButton';

export function MarkdownBlock({ text, label }: { text: string; label: string }) {
  return (
    <pre className="activity-markdown" aria-label={label} tabIndex={0}>
      {text}
    </pre>
  );
}

export function CopyButton({ text, what }: { text: string; what: string }) {
  return (
    <SharedCopyButton
      text={text}
      label={`Copy ${what}`}
      copiedText="Copied"
      refusedText={(error) => `${error} Select the text and copy it by hand.`}
    />
  );
}
