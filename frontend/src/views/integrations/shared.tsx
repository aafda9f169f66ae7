// Pieces the integration sections share: a secret typed into the page and sent to the keyring,
// never shown back, and the outcome line under a form.
import { ErrorText, Field, SecretInput } from '../../components/ui';
import '../settings/settings.css';

/** A password field for a token or secret address; `stored` tells whether the keyring holds one. */
export function SecretField({
  label,
  stored,
  value,
  onChange,
  placeholder,
}: {
  label: string;
  stored: boolean;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
}) {
  return (
    <Field label={label} hint={stored ? 'Stored in the keyring. Type a new one to replace it.' : 'Kept in the desktop keyring.'}>
      <SecretInput value={value} onChange={onChange} placeholder={placeholder} />
    </Field>
  );
}

/** The error of the last action, or what it did. */
export function FormOutcome({ error, note }: { error: unknown; note: string | null }) {
  return (
    <>
      <ErrorText error={error} />
      {note && (
        <p className="settings-muted" role="status">
          {note}
        </p>
      )}
    </>
  );
}
