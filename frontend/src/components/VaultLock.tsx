// The secret vault locks itself once it has gone unused for the security policy's idle minutes;
// from then on every read of a stored secret is refused ("vault is locked") until a secret is
// stored again, which is what opens it. A view backed by vault secrets keeps the vault's state
// with useVaultLock, says "locked" where it would say "configured", and shows VaultLockNotice,
// whose Unlock stores one of the view's own secrets again: typing it is the proof that the user
// at the window may use what the vault keeps.
import { useState, type FormEvent } from 'react';
import { securitySettingsApi } from '../api/advanced';
import { plural } from '../lib/format';
import { useAction } from '../lib/useAction';
import { useAsync } from '../lib/useAsync';
import { Badge, Button, ErrorText, Field, SecretInput, type BadgeTone } from './ui';
import './ui.css';

export interface VaultLock {
  locked: boolean;
  /** The policy's idle minutes (0: the vault no longer locks by itself). */
  idleMinutes: number;
  /** Reads the state again: after anything that read the vault, which is when an idle vault locks. */
  recheck: () => Promise<void>;
}

/** The vault's lock state, read again whenever one of `deps` changes. */
export function useVaultLock(deps: unknown[] = []): VaultLock {
  const state = useAsync(() => securitySettingsApi.idleLockGet(), deps);
  const vault = state.data?.vault_state;
  return { locked: vault?.locked ?? false, idleMinutes: vault?.idle_minutes ?? 0, recheck: state.reload };
}

/** Runs `work`, then reads the vault's state again whether it succeeded or not. */
export async function thenRecheck<T>(vault: VaultLock, work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } finally {
    void vault.recheck();
  }
}

/** Whether a secret is stored: "locked" while the vault will not read it, else configured or not. */
export function StoredBadge({
  stored,
  vault,
  yes = 'configured',
  no = 'not configured',
  noTone = 'neutral',
}: {
  stored: boolean;
  vault: VaultLock;
  yes?: string;
  no?: string;
  noTone?: BadgeTone;
}) {
  if (stored && vault.locked) return <Badge tone="warn">locked</Badge>;
  return stored ? <Badge tone="ok">{yes}</Badge> : <Badge tone={noTone}>{no}</Badge>;
}

/** One secret of the view that the user can type again to unlock the vault, and how it is stored. */
export interface UnlockSecret {
  label: string;
  store: (value: string) => Promise<unknown>;
}

/**
 * While the vault is locked: what happened, and a field for one of `secrets` (a choice when there
 * are several) whose Unlock stores it again. `onUnlocked` runs after the vault opened, for the view
 * to read what it could not.
 */
export function VaultLockNotice({
  vault,
  secrets,
  onUnlocked,
}: {
  vault: VaultLock;
  secrets: UnlockSecret[];
  onUnlocked?: () => Promise<unknown> | void;
}) {
  const [chosen, setChosen] = useState(0);
  const [value, setValue] = useState('');
  const act = useAction();
  if (!vault.locked) return null;
  const secret = secrets[Math.min(chosen, secrets.length - 1)];
  const idle = vault.idleMinutes > 0 ? `after ${plural(vault.idleMinutes, 'minute')} without use` : 'after going unused';
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!secret || value.trim() === '') return;
    void act.run(async () => {
      await secret.store(value);
      setValue('');
      await vault.recheck();
      await onUnlocked?.();
    });
  };
  return (
    <section className="qm-vault-lock" aria-label="Vault locked">
      <p className="qm-vault-lock-text">
        <Badge tone="warn">locked</Badge> The vault locked itself {idle}, so the secrets it keeps cannot be read.{' '}
        {secret
          ? 'Enter one of them again to unlock it; it replaces the one stored.'
          : 'Storing a secret again unlocks it.'}
      </p>
      {secret && (
        <form className="qm-vault-lock-form" aria-label="Unlock the vault" onSubmit={submit}>
          {secrets.length > 1 && (
            <Field label="Secret">
              <select value={chosen} onChange={(e) => setChosen(Number(e.target.value))}>
                {secrets.map((s, i) => (
                  <option key={s.label} value={i}>
                    {s.label}
                  </option>
                ))}
              </select>
            </Field>
          )}
          <Field label={secret.label}>
            <SecretInput value={value} onChange={setValue} />
          </Field>
          <Button type="submit" variant="primary" busy={act.busy} disabled={value.trim() === ''}>
            Unlock
          </Button>
        </form>
      )}
      <ErrorText error={act.error} />
    </section>
  );
}
