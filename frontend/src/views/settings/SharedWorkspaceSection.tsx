// Moving workspaces between machines through folders: a shared folder holding one snapshot that
// export writes and import merges, and a hand-off folder that collects one snapshot per push, the
// newest of which a pull merges. Merging adds new workspaces and replaces the ones with the same
// id; nothing is removed.
import { useState, type FormEvent } from 'react';
import { api, deskApi } from '../../api/commands';
import type { Workspace } from '../../api/types';
import { Button, ErrorText, Field } from '../../components/ui';
import { errorText, plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useApp } from '../../state/app';

/** The names of the workspaces a merge added and of those it changed. */
export function workspaceChanges(before: Workspace[], after: Workspace[]): { added: string[]; changed: string[] } {
  const old = new Map(before.map((w) => [w.id, JSON.stringify(w)]));
  const added: string[] = [];
  const changed: string[] = [];
  for (const w of after) {
    const was = old.get(w.id);
    if (was === undefined) added.push(w.name);
    else if (was !== JSON.stringify(w)) changed.push(w.name);
  }
  return { added, changed };
}

/** What a merge did, in words: the native count first, then the names seen to change. */
export function mergeText(count: number, diff: { added: string[]; changed: string[] } | null): string {
  let text = `${plural(count, 'workspace')} added`;
  if (diff?.added.length) text += `: ${diff.added.join(', ')}`;
  text += '.';
  if (diff?.changed.length) text += ` Updated: ${diff.changed.join(', ')}.`;
  else if (diff && count === 0) text += ' No workspace changed.';
  return text;
}

export function SharedWorkspaceSection() {
  const { reloadWorkspaces } = useApp();

  // Runs a merge and says what it did; the names come from the workspace list before and after,
  // and are left out when that list cannot be read.
  const merge = async (work: () => Promise<number>): Promise<string> => {
    const before = await api.workspaces().catch(() => null);
    const count = await work();
    const after = before ? await api.workspaces().catch(() => null) : null;
    void reloadWorkspaces();
    return mergeText(count, before && after ? workspaceChanges(before, after) : null);
  };

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Shared workspace</h2>
      <p className="settings-muted">
        Share your workspaces through a folder other machines see too (a synced or network folder). Importing adds the workspaces you do
        not have and updates those you do; none is removed.
      </p>
      <SharedFolder merge={merge} />
      <HandOff merge={merge} />
    </div>
  );
}

type Merge = (work: () => Promise<number>) => Promise<string>;

function FolderField({ label, value, onChange, onChoose, hint }: { label: string; value: string; onChange: (v: string) => void; onChoose: () => void; hint?: string }) {
  return (
    <div className="settings-row">
      <Field label={label} hint={hint}>
        <input value={value} onChange={(e) => onChange(e.target.value)} spellCheck={false} placeholder="/mnt/shared/quillmoor" />
      </Field>
      <Button onClick={onChoose}>Choose…</Button>
    </div>
  );
}

function usePick(set: (path: string) => void, fail: (e: string) => void) {
  return async (title: string) => {
    try {
      const picked = await api.pickFolder(title);
      if (picked) set(picked);
    } catch (e) {
      fail(errorText(e));
    }
  };
}

function SharedFolder({ merge }: { merge: Merge }) {
  const [dir, setDir] = useState('');
  const [stored, setStored] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<string | null>(null);
  const action = useAction();
  const pick = usePick(setDir, (e) => action.setError(e));

  const use = (e: FormEvent) => {
    e.preventDefault();
    setOutcome(null);
    void action.run(async () => setStored(await deskApi.sharedDirSet(dir.trim())));
  };
  const exportNow = () => {
    setOutcome(null);
    void action.run(async () => setOutcome(`Exported to ${await deskApi.sharedExport()}.`));
  };
  const importNow = () => {
    setOutcome(null);
    void action.run(async () => setOutcome(await merge(() => deskApi.sharedImport())));
  };

  return (
    <section aria-labelledby="shared-folder">
      <h3 id="shared-folder" className="settings-h3">
        Shared folder
      </h3>
      <form className="settings-form" aria-label="Shared folder" onSubmit={use}>
        <FolderField label="Shared folder" value={dir} onChange={setDir} onChoose={() => void pick('Shared workspace folder')} />
        <div className="settings-row">
          <Button type="submit" busy={action.busy} disabled={!dir.trim()}>
            Use this folder
          </Button>
          <span className="settings-muted" role="status">
            {stored ? `Sharing through ${stored}.` : 'Export and import use the folder set last; set one here if none is set yet.'}
          </span>
        </div>
      </form>
      <div className="settings-row">
        <Button variant="primary" busy={action.busy} onClick={exportNow}>
          Export workspaces
        </Button>
        <Button busy={action.busy} onClick={importNow}>
          Import workspaces
        </Button>
      </div>
      {outcome && (
        <p className="settings-muted" role="status" aria-label="Shared folder outcome">
          {outcome}
        </p>
      )}
      <ErrorText error={action.error} />
    </section>
  );
}

function HandOff({ merge }: { merge: Merge }) {
  const [root, setRoot] = useState('');
  const [outcome, setOutcome] = useState<string | null>(null);
  const action = useAction();
  const pick = usePick(setRoot, (e) => action.setError(e));
  const dest = root.trim();

  const push = () => {
    setOutcome(null);
    void action.run(async () => {
      const r = await deskApi.cloudPush(dest);
      setOutcome(`Pushed ${r.key} (${plural(r.bytes, 'byte')}) to ${r.destination_id} at ${new Date(r.when).toLocaleString()}.`);
    });
  };
  const pull = () => {
    setOutcome(null);
    void action.run(async () => setOutcome(`Pulled the newest snapshot from ${dest}. ${await merge(() => deskApi.cloudPull(dest))}`));
  };

  return (
    <section aria-labelledby="shared-handoff">
      <h3 id="shared-handoff" className="settings-h3">
        Hand-off
      </h3>
      <p className="settings-muted">Each push leaves a new snapshot in the folder; a pull merges the newest one there.</p>
      <FolderField label="Hand-off folder" value={root} onChange={setRoot} onChoose={() => void pick('Hand-off folder')} hint="Made when missing." />
      <div className="settings-row">
        <Button variant="primary" busy={action.busy} disabled={!dest} onClick={push}>
          Push workspaces
        </Button>
        <Button busy={action.busy} disabled={!dest} onClick={pull}>
          Pull workspaces
        </Button>
      </div>
      {outcome && (
        <p className="settings-muted" role="status" aria-label="Hand-off outcome">
          {outcome}
        </p>
      )}
      <ErrorText error={action.error} />
    </section>
  );
}
