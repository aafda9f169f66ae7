// Cloning several repositories into one folder in one go. git runs a few clones at a time; the
// dialog lists every address while they run and then each one's outcome in the order typed, so
// one refused address never hides the others. Cloned repositories are handed on to the list.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { MultiCloneSummary } from '../../api/types';
import { Badge, Button, Dialog, ErrorText, Field, Spinner } from '../../components/ui';
import { useBusyFocus } from '../../lib/busyFocus';
import { errorText, plural, tildePath } from '../../lib/format';
import { expandHome } from '../../lib/repoList';
import { cloneNextStep, repoNameFromUrl } from './newRepo';
import './multiClone.css';

export interface MultiCloneProps {
  defaultFolder: string | null;
  home: string | null;
  onClose: () => void;
  /** Called with the folders of the repositories that were cloned. */
  onCloned: (paths: string[]) => Promise<void> | void;
  /** Addresses to start with (dropped on the list). */
  initialUrls?: string[];
}

/** The addresses typed, one per line, blanks dropped. */
export function addressLines(text: string): string[] {
  return text
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l.length > 0);
}

export function MultiCloneDialog({ defaultFolder, home, onClose, onCloned, initialUrls = [] }: MultiCloneProps) {
  const [text, setText] = useState(initialUrls.join('\n'));
  const [folder, setFolder] = useState(defaultFolder ? tildePath(defaultFolder, home) : '');
  const [parallel, setParallel] = useState(3);
  const [errors, setErrors] = useState<{ urls?: string; folder?: string }>({});
  const [running, setRunning] = useState<string[] | null>(null);
  const [secs, setSecs] = useState(0);
  const [summary, setSummary] = useState<MultiCloneSummary | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [placeError, setPlaceError] = useState<string | null>(null);
  const busy = running !== null;
  const working = useRef<HTMLDivElement>(null);
  const focus = useBusyFocus(busy, working);

  useEffect(() => {
    if (!busy) return;
    const started = Date.now();
    const timer = setInterval(() => setSecs(Math.floor((Date.now() - started) / 1000)), 1000);
    return () => clearInterval(timer);
  }, [busy]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const urls = addressLines(text);
    const root = expandHome(folder, home);
    const found: typeof errors = {};
    const dashed = urls.find((u) => u.startsWith('-'));
    if (urls.length === 0) found.urls = 'Give at least one address, one per line.';
    else if (dashed) found.urls = `An address cannot start with a dash: ${dashed}`;
    else if (urls.some((u) => !repoNameFromUrl(u))) found.urls = 'Each address needs a repository name at its end.';
    if (!root || root === '/') found.folder = 'Give a full folder path, starting with "/" or "~".';
    setErrors(found);
    if (Object.keys(found).length > 0 || !root) return;
    focus.start();
    setFailure(null);
    setPlaceError(null);
    setSummary(null);
    setSecs(0);
    setRunning(urls);
    try {
      const result = await api.multiClone(urls, root, parallel);
      setSummary(result);
      const made = result.outcomes.filter((o) => o.ok).map((o) => o.destination);
      if (made.length > 0) {
        try {
          await onCloned(made);
        } catch (err) {
          setPlaceError(`${errorText(err)} Add the folders under Settings › Folders to see them in the list.`);
        }
      }
    } catch (err) {
      const msg = errorText(err);
      const next = cloneNextStep(msg);
      setFailure(next ? `${msg} ${next}` : msg);
    } finally {
      setRunning(null);
    }
  };

  return (
    <Dialog
      title="Clone several repositories"
      wide
      unsaved={!summary && addressLines(text).join('\n') !== addressLines(initialUrls.join('\n')).join('\n')}
      onClose={() => !busy && onClose()}
      footer={
        <>
          <Button onClick={onClose} disabled={busy}>
            {summary ? 'Close' : 'Cancel'}
          </Button>
          <Button variant="primary" type="submit" form="repos-multi-clone-form" busy={busy}>
            Clone all
          </Button>
        </>
      }
    >
      <form id="repos-multi-clone-form" className="repos-form" onSubmit={submit} noValidate>
        <Field label="Addresses" hint="One address per line; each is cloned into a folder named after it.">
          <textarea
            className="qm-input"
            data-autofocus
            rows={5}
            value={text}
            placeholder={'https://example.com/team/app.git\ngit@example.com:team/lib.git'}
            aria-invalid={!!errors.urls || undefined}
            onChange={(e) => setText(e.target.value)}
            disabled={busy}
          />
        </Field>
        {errors.urls && (
          <div className="qm-error repos-field-error" role="alert">
            {errors.urls}
          </div>
        )}
        <Field label="Into folder">
          <input
            className="qm-input"
            value={folder}
            placeholder="~/code"
            aria-invalid={!!errors.folder || undefined}
            onChange={(e) => setFolder(e.target.value)}
            disabled={busy}
          />
        </Field>
        {errors.folder && (
          <div className="qm-error repos-field-error" role="alert">
            {errors.folder}
          </div>
        )}
        <Field label="At once">
          <select value={parallel} onChange={(e) => setParallel(Number(e.target.value))} disabled={busy}>
            {[1, 2, 3, 4, 6, 8].map((n) => (
              <option key={n} value={n}>
                {n}
              </option>
            ))}
          </select>
        </Field>
      </form>
      {running && (
        <div className="repos-working repos-multi-working" role="status" aria-live="polite" tabIndex={-1} ref={working}>
          <Spinner small label="" />
          <span>Cloning {plural(running.length, 'repository', 'repositories')}…</span>
          {/* Counted every second: left out of what is read, which says the work once. */}
          {secs > 0 && (
            <span className="repos-muted" aria-hidden="true">
              {secs} s
            </span>
          )}
          <ul className="repos-clone-list" aria-label="Cloning">
            {running.map((u, i) => (
              <li key={`${i}:${u}`}>{u}</li>
            ))}
          </ul>
        </div>
      )}
      {failure && <ErrorText error={failure} />}
      {summary && (
        <div className="repos-clone-result">
          <p role="status">
            {plural(summary.ok_count, 'repository', 'repositories')} cloned
            {summary.error_count > 0 && `, ${summary.error_count} failed`}
          </p>
          <ol className="repos-clone-list" aria-label="Clone outcomes">
            {summary.outcomes.map((o, i) => (
              <li key={`${i}:${o.url}`} aria-label={o.url}>
                {o.ok ? <Badge tone="ok">cloned</Badge> : <Badge tone="danger">failed</Badge>} <span className="repos-clone-url">{o.url}</span>
                {o.ok ? (
                  <span className="repos-muted"> into {tildePath(o.destination, home)}</span>
                ) : (
                  <span className="qm-error">
                    {' '}
                    {o.error ?? 'git did not clone it.'} {cloneNextStep(o.error ?? '') ?? 'Check the address, then clone it again.'}
                  </span>
                )}
              </li>
            ))}
          </ol>
          <ErrorText error={placeError} />
        </div>
      )}
    </Dialog>
  );
}
