// Clone a repository or start a new one, from the repository list. Both run git, which can take
// a while (a clone of a large repository, minutes): the dialog shows that it works and for how
// long, keeps the form as typed when git refuses, and says what to try next.
import { forwardRef, useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { api } from '../../api/commands';
import { Button, Dialog, ErrorText, Field, Spinner } from '../../components/ui';
import { useBusyFocus } from '../../lib/busyFocus';
import { errorText, tildePath } from '../../lib/format';
import { expandHome } from '../../lib/repoList';
import { cloneNextStep, isFolderName, repoNameFromUrl } from './newRepo';

const ABSOLUTE_HINT = 'Give a full folder path, starting with "/" or "~".';

/** Seconds since `running` turned true; 0 while it is false. */
function useElapsed(running: boolean): number {
  const [secs, setSecs] = useState(0);
  useEffect(() => {
    setSecs(0);
    if (!running) return;
    const started = Date.now();
    const timer = setInterval(() => setSecs(Math.floor((Date.now() - started) / 1000)), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return secs;
}

/**
 * Runs the git step of a dialog: busy (and for how long) while it runs, the new repository handed
 * on and the dialog closed when it is made, git's text kept when it is not.
 */
function useMake({ onCreated, onClose }: Pick<NewRepoProps, 'onCreated' | 'onClose'>) {
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const secs = useElapsed(busy);
  const working = useRef<HTMLDivElement>(null);
  const focus = useBusyFocus(busy, working);
  const make = async (work: () => Promise<{ path: string }>) => {
    focus.start();
    setFailure(null);
    setBusy(true);
    try {
      const made = await work();
      await onCreated(made.path);
      onClose();
    } catch (err) {
      setFailure(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return { busy, failure, secs, make, working };
}

function FieldError({ id, error }: { id: string; error: string | null }) {
  if (!error) return null;
  return (
    <div id={id} className="qm-error repos-field-error" role="alert">
      {error}
    </div>
  );
}

// Read out once as the work starts: the seconds counted beside it change every second, and are
// left out of what is read, which would otherwise say each new count.
const Working = forwardRef<HTMLDivElement, { children: ReactNode; secs: number }>(function Working({ children, secs }, ref) {
  return (
    <div className="repos-working" role="status" aria-live="polite" tabIndex={-1} ref={ref}>
      <Spinner small label="" />
      <span>{children}</span>
      {secs > 0 && (
        <span className="repos-muted" aria-hidden="true">
          {secs} s
        </span>
      )}
    </div>
  );
});

// Cancel and the action, which submits the form by its id; neither while git runs.
function Footer({ form, action, busy, onClose }: { form: string; action: string; busy: boolean; onClose: () => void }) {
  return (
    <>
      <Button onClick={onClose} disabled={busy}>
        Cancel
      </Button>
      <Button variant="primary" type="submit" form={form} busy={busy}>
        {action}
      </Button>
    </>
  );
}

function Failure({ error, next }: { error: string; next: string | null }) {
  return (
    <div className="repos-failure">
      <ErrorText error={error} />
      {next && <p className="repos-next-step">{next}</p>}
    </div>
  );
}

export interface NewRepoProps {
  /** Where new repositories go by default (the first searched folder); null for none. */
  defaultFolder: string | null;
  home: string | null;
  onClose: () => void;
  /** Called with the new repository's path once git has made it. */
  onCreated: (path: string) => Promise<void> | void;
  /** The address the clone form starts with (a repository picked on a forge); empty when absent. */
  initialUrl?: string;
}

export function CloneDialog({ defaultFolder, home, onClose, onCreated, initialUrl }: NewRepoProps) {
  const [url, setUrl] = useState(initialUrl ?? '');
  const [folder, setFolder] = useState(defaultFolder ? tildePath(defaultFolder, home) : '');
  const [name, setName] = useState('');
  const [nameEdited, setNameEdited] = useState(false);
  const [branch, setBranch] = useState('');
  const [shallow, setShallow] = useState(false);
  const [errors, setErrors] = useState<{ url?: string; folder?: string; name?: string }>({});
  const { busy, failure, secs, make, working } = useMake({ onCreated, onClose });

  const shownName = nameEdited ? name : repoNameFromUrl(url);
  const parent = expandHome(folder, home);
  const destination = parent && isFolderName(shownName) ? `${parent === '/' ? '' : parent}/${shownName}` : null;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const found: typeof errors = {};
    if (!url.trim()) found.url = 'Give the address of the repository to clone.';
    else if (url.trim().startsWith('-')) found.url = 'The address cannot start with a dash.';
    if (!parent) found.folder = ABSOLUTE_HINT;
    if (!isFolderName(shownName)) found.name = 'Give the new folder a name (no "/").';
    setErrors(found);
    if (Object.keys(found).length > 0 || !destination) return;
    await make(() => api.clone(url.trim(), destination, branch.trim() || null, shallow));
  };

  return (
    <Dialog
      title="Clone a repository"
      wide
      unsaved={url.trim() !== (initialUrl ?? '').trim()}
      onClose={() => !busy && onClose()}
      footer={<Footer form="repos-clone-form" action="Clone" busy={busy} onClose={onClose} />}
    >
      <form id="repos-clone-form" className="repos-form" onSubmit={submit} noValidate>
        <Field label="Address">
          <input
            className="qm-input"
            data-autofocus
            value={url}
            placeholder="https://example.com/team/project.git"
            aria-invalid={!!errors.url || undefined}
            aria-describedby={errors.url ? 'clone-url-error' : undefined}
            onChange={(e) => setUrl(e.target.value)}
            disabled={busy}
          />
        </Field>
        <FieldError id="clone-url-error" error={errors.url ?? null} />
        <Field label="Into folder" hint={destination ? `Clones into ${tildePath(destination, home)}` : undefined}>
          <input
            className="qm-input"
            value={folder}
            placeholder="~/code"
            aria-invalid={!!errors.folder || undefined}
            aria-describedby={errors.folder ? 'clone-folder-error' : undefined}
            onChange={(e) => setFolder(e.target.value)}
            disabled={busy}
          />
        </Field>
        <FieldError id="clone-folder-error" error={errors.folder ?? null} />
        <Field label="Name">
          <input
            className="qm-input"
            value={shownName}
            aria-invalid={!!errors.name || undefined}
            aria-describedby={errors.name ? 'clone-name-error' : undefined}
            onChange={(e) => {
              setNameEdited(true);
              setName(e.target.value);
            }}
            disabled={busy}
          />
        </Field>
        <FieldError id="clone-name-error" error={errors.name ?? null} />
        <Field label="Branch" hint="Leave empty for the repository's default branch.">
          <input className="qm-input" value={branch} onChange={(e) => setBranch(e.target.value)} disabled={busy} />
        </Field>
        <label className="repos-check">
          <input type="checkbox" checked={shallow} onChange={(e) => setShallow(e.target.checked)} disabled={busy} />
          Latest commit only (shallow clone)
        </label>
        {busy && <Working ref={working} secs={secs}>Cloning {url.trim()}…</Working>}
        {failure && <Failure error={failure} next={cloneNextStep(failure)} />}
      </form>
    </Dialog>
  );
}

export function InitDialog({ defaultFolder, home, onClose, onCreated }: NewRepoProps) {
  const start = defaultFolder ? `${tildePath(defaultFolder, home).replace(/\/$/, '')}/` : '';
  const [folder, setFolder] = useState(start);
  const [branch, setBranch] = useState('main');
  const [folderError, setFolderError] = useState<string | null>(null);
  const { busy, failure, secs, make, working } = useMake({ onCreated, onClose });

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const destination = expandHome(folder, home);
    if (!destination || destination === '/') {
      setFolderError(ABSOLUTE_HINT);
      return;
    }
    setFolderError(null);
    await make(() => api.init(destination, branch.trim() || null));
  };

  return (
    <Dialog
      title="New repository"
      onClose={() => !busy && onClose()}
      footer={<Footer form="repos-init-form" action="Create" busy={busy} onClose={onClose} />}
    >
      <form id="repos-init-form" className="repos-form" onSubmit={submit} noValidate>
        <Field label="Folder" hint="Made when it does not exist yet.">
          <input
            className="qm-input"
            data-autofocus
            value={folder}
            placeholder="~/code/new-project"
            aria-invalid={!!folderError || undefined}
            aria-describedby={folderError ? 'init-folder-error' : undefined}
            onChange={(e) => setFolder(e.target.value)}
            disabled={busy}
          />
        </Field>
        <FieldError id="init-folder-error" error={folderError} />
        <Field label="First branch">
          <input className="qm-input" value={branch} onChange={(e) => setBranch(e.target.value)} disabled={busy} />
        </Field>
        {busy && <Working ref={working} secs={secs}>Creating the repository…</Working>}
        {failure && (
          <Failure
            error={failure}
            next={failure.includes('already contains') ? 'Open it from the list, or choose another folder.' : null}
          />
        )}
      </form>
    </Dialog>
  );
}
