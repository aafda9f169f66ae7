// The folders searched for repositories (roots, searched to a depth) and single repositories
// added by path (extra paths). Paths may be typed with "~" for the home folder, and are shown so.
import { useEffect, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import { Button, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { errorText, tildePath } from '../../lib/format';
import { expandHome } from '../../lib/repoList';
import { useRowFocus } from '../../lib/rowFocus';
import { useAction } from '../../lib/useAction';
import { useApp } from '../../state/app';
import { useRepos } from '../../state/repos';

/**
 * A path the user typed, trimmed, without trailing "/"; "~" stands for `home`. Null when it is
 * not absolute.
 */
export function cleanPath(text: string, home: string | null = null): string | null {
  return expandHome(text, home);
}

const NOT_ABSOLUTE = 'Give a full folder path, starting with "/" or "~".';

export function FoldersSection() {
  const { config, saveConfig, setConfig } = useApp();
  const { rediscover, discovering, repos, home } = useRepos();
  const confirm = useConfirm();
  const { busy, error, run } = useAction();
  // A removed path takes its Remove button along, and the lists' buttons are disabled meanwhile:
  // the focus goes to the next Remove of that list, or its field once the list is empty.
  const rootFocus = useRowFocus('.settings-roots');
  const extraFocus = useRowFocus('.settings-extras');
  // Each failure shows under the field it came from.
  const [rootError, setRootError] = useState<string | null>(null);
  const [extraError, setExtraError] = useState<string | null>(null);
  // The folder just added, watched until its search ends.
  const [addedRoot, setAddedRoot] = useState<string | null>(null);
  const [searchStarted, setSearchStarted] = useState(false);

  useEffect(() => {
    if (discovering) setSearchStarted(true);
  }, [discovering]);

  // A folder that does not exist, or holds no repository within the search depth, lists
  // nothing: say so under its field once the search has ended.
  const emptyRoot =
    addedRoot && searchStarted && !discovering && repos && !repos.some((r) => r.path.startsWith(`${addedRoot.replace(/\/$/, '')}/`) || r.path === addedRoot)
      ? addedRoot
      : null;

  if (!config) return <p className="settings-muted">Loading settings…</p>;

  const addRoot = async (text: string) => {
    setRootError(null);
    const path = cleanPath(text, home);
    if (!path) {
      setRootError(NOT_ABSOLUTE);
      return false;
    }
    if (config.roots.includes(path)) {
      setRootError(`${tildePath(path, home)} is searched already.`);
      return false;
    }
    try {
      await saveConfig({ ...config, roots: [...config.roots, path] });
    } catch (e) {
      setRootError(errorText(e));
      return false;
    }
    setSearchStarted(false);
    setAddedRoot(path);
    return true;
  };

  const removeRoot = async (path: string) => {
    const pressed = rootFocus.note();
    const yes = await confirm({
      title: 'Stop searching this folder?',
      message: `Repositories under ${path} will no longer be listed. Nothing on disk changes.`,
      confirmLabel: 'Remove folder',
    });
    if (!yes) return;
    await run(() => saveConfig({ ...config, roots: config.roots.filter((r) => r !== path) }));
    rootFocus.settle(pressed);
  };

  // The native side refuses a path that does not exist, in its own words.
  const addExtra = async (text: string) => {
    setExtraError(null);
    const path = cleanPath(text, home);
    if (!path) {
      setExtraError(NOT_ABSOLUTE);
      return false;
    }
    try {
      setConfig(await api.addPath(path));
      return true;
    } catch (e) {
      setExtraError(errorText(e));
      return false;
    }
  };

  const removeExtra = async (path: string) => {
    const pressed = extraFocus.note();
    await run(async () => setConfig(await api.removePath(path)));
    extraFocus.settle(pressed);
  };

  const pick = async (into: (p: string) => Promise<boolean>, title: string, fail: (e: string) => void) => {
    try {
      const picked = await api.pickFolder(title);
      if (picked) await into(picked);
    } catch (e) {
      fail(errorText(e));
    }
  };

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Folders with repositories</h2>
      <p className="settings-muted">Every Git repository under these folders is listed, down to the search depth.</p>
      <div className="settings-roots">
        <PathList paths={config.roots} home={home} onRemove={(p) => void removeRoot(p)} label="Searched folders" busy={busy} />
        <PathAdder
          label="Folder to search"
          placeholder="~/code"
          busy={busy}
          onAdd={addRoot}
          onChoose={() => void pick(addRoot, 'Folder with repositories', setRootError)}
        />
        <ErrorText error={rootError} />
      </div>
      {addedRoot && !emptyRoot && discovering && (
        <p className="settings-muted" role="status">
          <Spinner small label="" /> Searching…
        </p>
      )}
      {emptyRoot && (
        <div className="qm-error" role="alert">
          No repository found under {tildePath(emptyRoot, home)}. Check that the folder exists and that its
          repositories lie within the search depth ({config.max_depth}).
        </div>
      )}

      <Field label="Search depth" hint="How many folder levels below each folder are searched.">
        <input
          type="number"
          min={1}
          max={32}
          value={config.max_depth}
          onChange={(e) => {
            const n = Math.round(Number(e.target.value));
            if (Number.isFinite(n) && n >= 1 && n <= 32) void run(() => saveConfig({ ...config, max_depth: n }));
          }}
        />
      </Field>

      <h2 className="settings-h2">Single repositories</h2>
      <p className="settings-muted">Repositories outside those folders, added one by one.</p>
      <div className="settings-extras">
        <PathList
          paths={config.extra_paths}
          home={home}
          onRemove={(p) => void removeExtra(p)}
          label="Added repositories"
          busy={busy}
        />
        <PathAdder
          label="Repository to add"
          placeholder="~/src/project"
          busy={busy}
          onAdd={addExtra}
          onChoose={() => void pick(addExtra, 'Repository folder', setExtraError)}
        />
        <ErrorText error={extraError} />
      </div>
      <ErrorText error={error} />
      <div className="settings-row">
        <Button onClick={() => void rediscover()} busy={discovering}>
          {discovering ? 'Searching…' : 'Search again now'}
        </Button>
      </div>
    </div>
  );
}

/** A path typed or chosen; the text is kept until the addition went through. */
export function PathAdder({
  label,
  placeholder,
  busy,
  onAdd,
  onChoose,
}: {
  label: string;
  placeholder: string;
  busy: boolean;
  onAdd: (text: string) => Promise<boolean>;
  onChoose: () => void;
}) {
  const [text, setText] = useState('');
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (await onAdd(text)) setText('');
  };
  return (
    <form className="settings-row" onSubmit={submit}>
      <input
        className="qm-input settings-grow"
        aria-label={label}
        placeholder={placeholder}
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <Button type="submit" disabled={busy || !text.trim()}>
        Add
      </Button>
      <Button onClick={onChoose} disabled={busy}>
        Choose…
      </Button>
    </form>
  );
}

export function PathList({
  paths,
  home,
  onRemove,
  label,
  busy,
}: {
  paths: string[];
  home: string | null;
  onRemove: (path: string) => void;
  label: string;
  busy: boolean;
}) {
  if (paths.length === 0) return <p className="settings-muted settings-none">None yet.</p>;
  return (
    <ul className="settings-list" aria-label={label}>
      {paths.map((p) => (
        <li key={p} className="settings-list-item">
          <span className="mono settings-grow" title={p}>
            {tildePath(p, home)}
          </span>
          <Button small variant="ghost" onClick={() => onRemove(p)} disabled={busy} aria-label={`Remove ${p}`}>
            Remove
          </Button>
        </li>
      ))}
    </ul>
  );
}
