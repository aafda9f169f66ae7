// The installed add-ons, one card each, with what the user can do to each in its state.
import { useRef, useState } from 'react';
import { addonsApi } from '../../api/addons';
import type { AddonAuditEntry, AddonRegistryEntry, AddonRegistryList, AddonState } from '../../api/addons';
import { Badge, Button, Dialog, EmptyState, ErrorText, Field, Spinner, Toggle, useConfirm } from '../../components/ui';
import type { BadgeTone } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useRowFocus, type PressedRow } from '../../lib/rowFocus';
import type { AsyncState } from '../../lib/useAsync';
import { capabilityText } from './capabilities';
import { localTime } from './time';
import '../settings/settings.css';

const stateTone: Record<AddonState, BadgeTone> = {
  enabled: 'ok',
  disabled: 'neutral',
  blocked: 'warn',
  failed: 'danger',
  quarantined: 'danger',
};

/** Required capabilities the user has not approved yet. */
export function missingRequired(entry: AddonRegistryEntry): string[] {
  return entry.manifest.capabilities.filter((c) => c.required && !entry.approvedCapabilities.includes(c.id)).map((c) => c.id);
}

export function InstalledTab({ registry }: { registry: AsyncState<AddonRegistryList> }) {
  const cleanup = useAction();
  const [cleaned, setCleaned] = useState<string | null>(null);
  const list = registry.data;
  // One add-on's new entry replaces the old in place; a removal drops it.
  const replace = (entry: AddonRegistryEntry) =>
    list && registry.set({ ...list, addons: list.addons.map((a) => (a.id === entry.id ? entry : a)) });
  // A removed add-on takes its card and the Remove button pressed with it: the focus goes to the
  // Remove button of the card now in its place (else the one before), else to Refresh.
  const focus = useRowFocus('.addons-installed');
  const refreshRef = useRef<HTMLButtonElement>(null);
  const drop = (id: string, pressed: PressedRow | null) => {
    if (list) registry.set({ ...list, addons: list.addons.filter((a) => a.id !== id) });
    focus.settle(pressed, refreshRef.current);
  };
  return (
    <div className="addons-installed">
      {!list && !registry.error && <Spinner label="Reading the add-ons" />}
      <ErrorText error={registry.error} />
      {list && list.addons.length === 0 && <EmptyState title="No add-ons yet">Install one from a package file.</EmptyState>}
      {list?.addons.map((entry) => (
        <AddonCard key={entry.id} entry={entry} onChanged={replace} onRemoved={drop} />
      ))}
      <div className="settings-row">
        <Button small variant="ghost" busy={registry.loading} onClick={() => void registry.reload()} ref={refreshRef}>
          Refresh
        </Button>
        <Button
          small
          variant="ghost"
          busy={cleanup.busy}
          onClick={() =>
            void cleanup.run(async () => {
              const r = await addonsApi.cleanupCache();
              setCleaned(
                `Removed ${r.removedStagingDirectories} unfinished staging folder(s) and ${r.removedCacheFiles} cached package file(s).`,
              );
            })
          }
        >
          Clean package cache
        </Button>
        {cleaned && (
          <span className="settings-muted" role="status">
            {cleaned}
          </span>
        )}
      </div>
      <ErrorText error={cleanup.error} />
    </div>
  );
}

function AddonCard({
  entry,
  onChanged,
  onRemoved,
}: {
  entry: AddonRegistryEntry;
  onChanged: (entry: AddonRegistryEntry) => void;
  onRemoved: (id: string, pressed: PressedRow | null) => void;
}) {
  const action = useAction();
  // The card's buttons are disabled while its action runs: the one pressed gets the focus back.
  const focus = useRowFocus('.addons-installed');
  const confirm = useConfirm();
  const [prompt, setPrompt] = useState<'permissions' | 'enable' | null>(null);
  const [updating, setUpdating] = useState(false);
  const [audit, setAudit] = useState<AddonAuditEntry[] | null>(null);
  const m = entry.manifest;
  const installed = entry.package != null;
  const change = (work: () => Promise<AddonRegistryEntry>, pressed = focus.note()) =>
    void action.run(async () => {
      onChanged(await work());
    }).then(() => focus.settle(pressed));
  const enable = (on: boolean) => {
    // Turning on an add-on that still lacks a required approval asks for it first.
    if (on && missingRequired(entry).length > 0) setPrompt('enable');
    else change(() => addonsApi.setEnabled(entry.id, on));
  };
  const remove = async () => {
    const pressed = focus.note();
    const yes = await confirm({
      title: `Remove ${m.name}?`,
      message: `${m.name} ${m.version} and its stored package versions are removed from this computer.`,
      confirmLabel: 'Remove',
      danger: true,
    });
    if (!yes) return;
    const ok = await action.run(async () => {
      await addonsApi.uninstall(entry.id);
      onRemoved(entry.id, pressed);
    });
    if (!ok) focus.settle(pressed);
  };
  const quarantine = async () => {
    const pressed = focus.note();
    const yes = await confirm({
      title: `Quarantine ${m.name}?`,
      message: 'Its package is set aside and it cannot run until you roll it back or update it.',
      confirmLabel: 'Quarantine',
      danger: true,
    });
    if (yes) change(() => addonsApi.quarantine(entry.id), pressed);
  };
  return (
    <article className="addons-card" aria-label={m.name}>
      <header className="addons-card-head">
        <div>
          <strong>{m.name}</strong> <span className="settings-muted">{m.version}</span>{' '}
          <Badge tone={stateTone[entry.state]}>{entry.state}</Badge>
          {entry.package?.trust === 'developerUnsigned' && <Badge tone="warn">unsigned</Badge>}
          <div className="settings-muted addons-id">
            {entry.id} · {m.publisherId}
          </div>
        </div>
        {entry.state !== 'quarantined' && (
          <Toggle
            label={`${m.name} enabled`}
            checked={entry.enabled}
            disabled={action.busy}
            onChange={(on) => enable(on)}
          />
        )}
      </header>
      <p className="addons-description">{m.description}</p>
      {entry.failure && (
        <p className="addons-failure" role="alert">
          {entry.failure.message}
          {entry.failure.recoverable ? '' : ' (cannot be recovered)'}
        </p>
      )}
      {!entry.compatibility.compatible && entry.compatibility.reason && (
        <p className="addons-failure">{entry.compatibility.reason}</p>
      )}
      {entry.blockReason && <p className="addons-failure">{entry.blockReason}</p>}
      {entry.state === 'quarantined' && (
        <p className="settings-muted" aria-label="Quarantine">
          {installed
            ? `Quarantined: it stays off until you ${entry.rollbackAvailable ? 'roll it back or ' : ''}update it from a newer package, or remove it.`
            : 'Quarantined: it stays off until you remove it.'}
        </p>
      )}
      <div className="addons-approved settings-muted">
        Approved:{' '}
        {entry.approvedCapabilities.length === 0 ? 'nothing' : entry.approvedCapabilities.map(capabilityText).join(', ')}
      </div>
      <div className="settings-row addons-actions">
        {m.capabilities.length > 0 && (
          <Button small variant="ghost" disabled={action.busy} onClick={() => setPrompt('permissions')}>
            Permissions…
          </Button>
        )}
        {(entry.state === 'blocked' || entry.state === 'failed') && (
          <Button small disabled={action.busy} onClick={() => change(() => addonsApi.recover(entry.id))}>
            Recover
          </Button>
        )}
        {installed && (
          <Button small variant="ghost" disabled={action.busy} onClick={() => setUpdating(true)}>
            Update from a file…
          </Button>
        )}
        {entry.rollbackAvailable && (
          <Button small variant="ghost" disabled={action.busy} onClick={() => change(() => addonsApi.rollback(entry.id))}>
            Roll back
          </Button>
        )}
        {installed && entry.state !== 'quarantined' && (
          <Button small variant="ghost" disabled={action.busy} onClick={() => void quarantine()}>
            Quarantine
          </Button>
        )}
        <Button
          small
          variant="ghost"
          disabled={action.busy}
          onClick={() =>
            void action.run(async () => {
              setAudit(audit ? null : await addonsApi.audit(entry.id, 50));
            })
          }
        >
          {audit ? 'Hide audit' : 'Audit'}
        </Button>
        <Button small variant="danger" disabled={action.busy} onClick={() => void remove()}>
          Remove
        </Button>
        {action.busy && <Spinner small label="Working" />}
      </div>
      <ErrorText error={action.error} />
      {audit && <AuditList entries={audit} />}
      {prompt && (
        <PermissionsPrompt
          entry={entry}
          thenEnable={prompt === 'enable'}
          onClose={() => setPrompt(null)}
          onDone={(next) => {
            setPrompt(null);
            onChanged(next);
          }}
        />
      )}
      {updating && (
        <UpdateDialog
          entry={entry}
          onClose={() => setUpdating(false)}
          onDone={(next) => {
            setUpdating(false);
            onChanged(next);
          }}
        />
      )}
    </article>
  );
}

function AuditList({ entries }: { entries: AddonAuditEntry[] }) {
  if (entries.length === 0) return <p className="settings-muted">Nothing recorded yet.</p>;
  return (
    <ol className="addons-audit" aria-label="Audit">
      {[...entries].reverse().map((e) => (
        <li key={e.id}>
          <span className="settings-muted">{localTime(e.occurredAt)}</span> {e.action}{' '}
          <Badge tone={e.outcome === 'success' ? 'ok' : 'danger'}>{e.outcome}</Badge> {e.message}
        </li>
      ))}
    </ol>
  );
}

/** The capabilities the add-on asks for, with their scopes and which it cannot work without. */
export function PermissionsPrompt({
  entry,
  thenEnable,
  onClose,
  onDone,
}: {
  entry: AddonRegistryEntry;
  thenEnable: boolean;
  onClose: () => void;
  onDone: (entry: AddonRegistryEntry) => void;
}) {
  const requested = entry.manifest.capabilities;
  const [chosen, setChosen] = useState<string[]>(() => {
    const approved = new Set(entry.approvedCapabilities);
    // Asked for on turning on: the required ones are ticked for the user to confirm.
    if (thenEnable) for (const c of requested) if (c.required) approved.add(c.id);
    return requested.map((c) => c.id).filter((id) => approved.has(id));
  });
  const action = useAction();
  const missing = requested.filter((c) => c.required && !chosen.includes(c.id));
  const save = () =>
    void action.run(async () => {
      let next = await addonsApi.setPermissions(
        entry.id,
        requested.map((c) => c.id).filter((id) => chosen.includes(id)),
      );
      if (thenEnable) next = await addonsApi.setEnabled(entry.id, true);
      onDone(next);
    });
  return (
    <Dialog
      title={`${entry.manifest.name} asks to`}
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" busy={action.busy} disabled={thenEnable && missing.length > 0} onClick={save}>
            {thenEnable ? 'Approve and turn on' : 'Save approvals'}
          </Button>
        </>
      }
    >
      <ul className="addons-capabilities" aria-label="Requested capabilities">
        {requested.map((c) => (
          <li key={c.id}>
            <label>
              <input
                type="checkbox"
                checked={chosen.includes(c.id)}
                onChange={(e) => setChosen(e.target.checked ? [...chosen, c.id] : chosen.filter((id) => id !== c.id))}
              />{' '}
              {capabilityText(c.id)} <code>{c.id}</code>
              {c.required && <Badge tone="warn">required</Badge>}
            </label>
            {c.scopes.length > 0 && <div className="settings-muted addons-scopes">Limited to: {c.scopes.join(', ')}</div>}
          </li>
        ))}
      </ul>
      {missing.length > 0 && (
        <p className="settings-muted">
          Without {missing.map((c) => c.id).join(', ')} the add-on cannot be turned on.
        </p>
      )}
      <ErrorText error={action.error} />
    </Dialog>
  );
}

function UpdateDialog({
  entry,
  onClose,
  onDone,
}: {
  entry: AddonRegistryEntry;
  onClose: () => void;
  onDone: (entry: AddonRegistryEntry) => void;
}) {
  const [path, setPath] = useState('');
  const action = useAction();
  return (
    <Dialog
      title={`Update ${entry.manifest.name}`}
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button
            variant="primary"
            busy={action.busy}
            disabled={!path.trim()}
            onClick={() => void action.run(async () => onDone(await addonsApi.update(entry.id, path.trim())))}
          >
            Update
          </Button>
        </>
      }
    >
      <p className="settings-muted">
        Installed: {entry.manifest.version}. The new package must be a newer version of {entry.id}; its approvals are checked again
        and it starts turned off.
      </p>
      <PackagePathField value={path} onChange={setPath} />
      <ErrorText error={action.error} />
    </Dialog>
  );
}

export function PackagePathField({ value, onChange }: { value: string; onChange: (path: string) => void }) {
  const pick = useAction();
  return (
    <div className="settings-row addons-path">
      <Field label="Package file">
        <input
          type="text"
          value={value}
          placeholder="/path/to/addon.qvx-addon"
          onChange={(e) => onChange(e.target.value)}
          aria-label="Package file"
          data-autofocus
        />
      </Field>
      <Button
        small
        variant="ghost"
        onClick={() =>
          void pick.run(async () => {
            const picked = await addonsApi.pickPackage('Choose an add-on package');
            if (picked) onChange(picked);
          })
        }
      >
        Choose…
      </Button>
      <ErrorText error={pick.error} />
    </div>
  );
}
