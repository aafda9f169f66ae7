// The folders searched for repositories (roots, searched to a depth) and single repositories
// added by path (extra paths).
import { useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import { Button, ErrorText, Field, useConfirm } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useApp } from '../../state/app';
import { useRepos } from '../../state/repos';

/** A path the user typed, trimmed, with one trailing "/" dropped; null when it is not absolute. */
export function cleanPath(text: string): string | null {
  let p = text.trim();
  if (p.length > 1 && p.endsWith('/')) p = p.replace(/\/+$/, '') || '/';
  return p.startsWith('/') ? p : null;
}

export function FoldersSection() {
  const { config, saveConfig, setConfig } = useApp();
  const { rediscover } = useRepos();
  const confirm = useConfirm();
  const { busy, error, setError, run } = useAction();

  if (!config) return <p className="settings-muted">Loading settings…</p>;

  const addRoot = (path: string | null) =>
    run(async () => {
      if (!path) throw new Error('Give an absolute folder path, starting with "/".');
      if (config.roots.includes(path)) return;
      await saveConfig({ ...config, roots: [...config.roots, path] });
    });

  const removeRoot = async (path: string) => {
    const yes = await confirm({
      title: 'Stop searching this folder?',
      message: `Repositories under ${path} will no longer be listed. Nothing on disk changes.`,
      confirmLabel: 'Remove folder',
    });
    if (yes) await run(() => saveConfig({ ...config, roots: config.roots.filter((r) => r !== path) }));
  };

  const addExtra = (path: string | null) =>
    run(async () => {
      if (!path) throw new Error('Give an absolute repository path, starting with "/".');
      setConfig(await api.addPath(path));
    });

  const removeExtra = (path: string) => run(async () => setConfig(await api.removePath(path)));

  const pick = async (into: (p: string | null) => Promise<boolean>, title: string) => {
    try {
      const picked = await api.pickFolder(title);
      if (picked) await into(picked);
    } catch (e) {
      setError(errorText(e));
    }
  };

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Folders with repositories</h2>
      <p className="settings-muted">Every Git repository under these folders is listed, down to the search depth.</p>
      <PathList paths={config.roots} onRemove={removeRoot} label="Searched folders" busy={busy} />
      <PathAdder
        label="Folder to search"
        placeholder="/home/me/code"
        busy={busy}
        onAdd={addRoot}
        onChoose={() => void pick(addRoot, 'Folder with repositories')}
      />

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
      <PathList paths={config.extra_paths} onRemove={(p) => void removeExtra(p)} label="Added repositories" busy={busy} />
      <PathAdder
        label="Repository to add"
        placeholder="/srv/project"
        busy={busy}
        onAdd={addExtra}
        onChoose={() => void pick(addExtra, 'Repository folder')}
      />
      <ErrorText error={error} />
      <div className="settings-row">
        <Button onClick={() => void rediscover()}>Search again now</Button>
      </div>
    </div>
  );
}

/** A path typed or chosen; the text is kept until the addition went through. */
function PathAdder({
  label,
  placeholder,
  busy,
  onAdd,
  onChoose,
}: {
  label: string;
  placeholder: string;
  busy: boolean;
  onAdd: (path: string | null) => Promise<boolean>;
  onChoose: () => void;
}) {
  const [text, setText] = useState('');
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (await onAdd(cleanPath(text))) setText('');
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

function PathList({
  paths,
  onRemove,
  label,
  busy,
}: {
  paths: string[];
  onRemove: (path: string) => void;
  label: string;
  busy: boolean;
}) {
  if (paths.length === 0) return <p className="settings-muted settings-none">None yet.</p>;
  return (
    <ul className="settings-list" aria-label={label}>
      {paths.map((p) => (
        <li key={p} className="settings-list-item">
          <span className="mono settings-grow">{p}</span>
          <Button small variant="ghost" onClick={() => onRemove(p)} disabled={busy} aria-label={`Remove ${p}`}>
            Remove
          </Button>
        </li>
      ))}
    </ul>
  );
}
