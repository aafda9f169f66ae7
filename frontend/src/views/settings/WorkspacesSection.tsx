// Workspaces: named sets of repositories the list groups by. The built-in "Everything"
// workspace holds all repositories and can be made active but not edited or deleted.
import { useMemo, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { Workspace } from '../../api/types';
import { Badge, Button, Dialog, ErrorText, Field, useConfirm } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { asSortKey, sortKeys } from '../../lib/repoList';
import { DEFAULT_WORKSPACE, useApp } from '../../state/app';
import { useRepos } from '../../state/repos';

/** A new workspace's id: short, unique, and free of the characters ids may not hold. */
export function newWorkspaceId(random: () => number = Math.random): string {
  let hex = '';
  for (let i = 0; i < 12; i++) hex += Math.floor(random() * 16).toString(16);
  return `ws-${hex}`;
}

/** The id of the mark a workspace's row shows once it is the active one. */
function activeMarkId(id: string): string {
  return `workspace-active-${id}`;
}

type Draft = { id: string | null; name: string; repos: string[]; sortKey: string; existing: Workspace | null };

export function WorkspacesSection() {
  const { workspaces, activeWorkspace, reloadWorkspaces } = useApp();
  const confirm = useConfirm();
  const [draft, setDraft] = useState<Draft | null>(null);
  const action = useAction();
  // A deleted workspace takes its Delete button along: the focus goes to the row now in its place.
  const focus = useRowFocus('.settings-section');
  const { busy, error } = action;
  const run = (work: () => Promise<unknown>, then?: () => HTMLElement | null) =>
    action.run(
      async () => {
        await work();
        await reloadWorkspaces();
      },
      { then },
    );

  const remove = async (w: Workspace) => {
    const pressed = focus.note();
    const yes = await confirm({
      title: `Delete workspace ${w.name}?`,
      message: 'Only the workspace goes; its repositories stay where they are.',
      confirmLabel: 'Delete',
      danger: true,
    });
    if (!yes) return;
    await run(() => api.workspaceDelete(w.id));
    focus.settle(pressed);
  };

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Workspaces</h2>
      <p className="settings-muted">The repository list shows one group per workspace.</p>
      <ul className="settings-list" aria-label="Workspaces">
        {(workspaces ?? []).map((w) => (
          <li key={w.id} className="settings-list-item">
            <span className="settings-grow">
              <span className="settings-strong">{w.name}</span>{' '}
              <span className="settings-muted">
                {w.id === DEFAULT_WORKSPACE ? 'all repositories' : plural(w.included_repos.length, 'repository', 'repositories')}
              </span>
            </span>
            {w.id === activeWorkspace ? (
              // Where "Make active" was: the focus lands here (by script only), read as the answer.
              <span id={activeMarkId(w.id)} tabIndex={-1}>
                <span className="visually-hidden">{w.name} is </span>
                <Badge tone="ok">active</Badge>
              </span>
            ) : (
              <Button
                small
                onClick={() => void run(() => api.workspaceSetActive(w.id), () => document.getElementById(activeMarkId(w.id)))}
                disabled={busy}
              >
                Make active
              </Button>
            )}
            {w.id !== DEFAULT_WORKSPACE && (
              <>
                <Button
                  small
                  onClick={() =>
                    setDraft({ id: w.id, name: w.name, repos: w.included_repos, sortKey: w.sort_key, existing: w })
                  }
                  disabled={busy}
                >
                  Edit
                </Button>
                <Button small variant="ghost" onClick={() => void remove(w)} disabled={busy} aria-label={`Delete ${w.name}`}>
                  Delete
                </Button>
              </>
            )}
          </li>
        ))}
      </ul>
      <Button
        variant="primary"
        onClick={() => setDraft({ id: null, name: '', repos: [], sortKey: 'alpha', existing: null })}
        disabled={busy}
      >
        New workspace
      </Button>
      <ErrorText error={error} />
      {draft && (
        <WorkspaceDialog
          draft={draft}
          busy={busy}
          onCancel={() => setDraft(null)}
          onSave={(d) =>
            void run(async () => {
              const base = d.existing;
              await api.workspaceSave({
                id: d.id ?? newWorkspaceId(),
                name: d.name.trim(),
                color: base?.color ?? null,
                icon: base?.icon ?? null,
                included_repos: d.repos,
                tags_filter: base?.tags_filter ?? [],
                sort_key: d.sortKey,
                // Keep the user's own order for repositories still in the workspace.
                custom_order: (base?.custom_order ?? []).filter((p) => d.repos.includes(p)),
                default_status_filter: base?.default_status_filter ?? null,
              });
              setDraft(null);
            })
          }
        />
      )}
    </div>
  );
}

function WorkspaceDialog({
  draft,
  busy,
  onSave,
  onCancel,
}: {
  draft: Draft;
  busy: boolean;
  onSave: (d: Draft) => void;
  onCancel: () => void;
}) {
  const { repos } = useRepos();
  const [name, setName] = useState(draft.name);
  const [chosen, setChosen] = useState<Set<string>>(new Set(draft.repos));
  const [sortKey, setSortKey] = useState(asSortKey(draft.sortKey));
  const [query, setQuery] = useState('');

  // Repositories chosen earlier but not found now stay listed so saving does not drop them.
  const all = useMemo(() => {
    const found = (repos ?? []).map((r) => ({ path: r.path, name: r.name }));
    const known = new Set(found.map((r) => r.path));
    for (const p of draft.repos) if (!known.has(p)) found.push({ path: p, name: p.split('/').pop() || p });
    return found;
  }, [repos, draft.repos]);
  const q = query.trim().toLowerCase();
  const shown = q ? all.filter((r) => r.path.toLowerCase().includes(q)) : all;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!name.trim()) return;
    onSave({ ...draft, name, repos: all.map((r) => r.path).filter((p) => chosen.has(p)), sortKey });
  };

  return (
    <Dialog title={draft.id ? `Edit ${draft.name}` : 'New workspace'} onClose={onCancel} wide>
      <form onSubmit={submit} className="settings-form">
        <Field label="Name">
          <input value={name} onChange={(e) => setName(e.target.value)} data-autofocus required />
        </Field>
        <Field label="Sort repositories by">
          <select value={sortKey} onChange={(e) => setSortKey(asSortKey(e.target.value))}>
            {sortKeys.map((k) => (
              <option key={k.id} value={k.id}>
                {k.label}
              </option>
            ))}
          </select>
        </Field>
        <div className="settings-row">
          <input
            className="qm-input settings-grow"
            aria-label="Filter repositories"
            placeholder="Filter repositories"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
          <span className="settings-muted">{chosen.size} chosen</span>
        </div>
        <ul className="settings-picklist" aria-label="Repositories in this workspace">
          {shown.map((r) => (
            <li key={r.path}>
              <label className="settings-check">
                <input
                  type="checkbox"
                  checked={chosen.has(r.path)}
                  onChange={(e) =>
                    setChosen((prev) => {
                      const next = new Set(prev);
                      if (e.target.checked) next.add(r.path);
                      else next.delete(r.path);
                      return next;
                    })
                  }
                />
                <span className="settings-strong">{r.name}</span>
                <span className="mono settings-muted">{r.path}</span>
              </label>
            </li>
          ))}
        </ul>
        <div className="qm-dialog-footer">
          <Button onClick={onCancel}>Cancel</Button>
          <Button type="submit" variant="primary" busy={busy} disabled={!name.trim()}>
            Save workspace
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
