// Security settings: after how many idle minutes the vault locks itself, whether destructive
// operations in the chosen repository ask for a second factor, and a try of the security keys
// that are that second factor.
import { useEffect, useState, type FormEvent } from 'react';
import { securitySettingsApi } from '../../../api/advanced';
import { Badge, Button, ErrorText, Field, Spinner, Toggle } from '../../../components/ui';
import { fullDate } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';

export function IdleLock() {
  const settings = useAsync(() => securitySettingsApi.idleLockGet(), []);
  const { busy, error, run } = useAction();
  const [minutes, setMinutes] = useState('');
  useEffect(() => {
    if (settings.data) setMinutes(String(settings.data.idle_lock_minutes));
  }, [settings.data]);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const n = Number(minutes.trim());
    if (minutes.trim() === '' || !Number.isInteger(n) || n < 0 || n > 4294967295)
      return void run(() => Promise.reject('The idle time is a whole number of minutes (0: never lock).'));
    void run(async () => settings.set(await securitySettingsApi.idleLockSet(n)));
  };
  const s = settings.data;
  return (
    <section aria-label="Vault idle lock">
      <h3 className="settings-h3">Vault idle lock</h3>
      {!s ? (
        settings.error ? <ErrorText error={settings.error} /> : <Spinner small />
      ) : (
        <>
          <form className="settings-row" onSubmit={submit}>
            <Field label="Lock after (minutes)" hint="0 keeps the vault open however long it goes unused.">
              <input className="qm-input" inputMode="numeric" aria-label="Lock after (minutes)" value={minutes} onChange={(e) => setMinutes(e.target.value)} />
            </Field>
            <Button type="submit" busy={busy}>
              Save
            </Button>
          </form>
          <p className="settings-muted" aria-label="Vault state">
            {s.vault_state.locked ? <Badge tone="warn">locked</Badge> : <Badge tone="ok">open</Badge>}{' '}
            {s.vault_state.last_activity_ms ? `Last used ${fullDate(Math.floor(s.vault_state.last_activity_ms / 1000))}.` : 'Not used since Quillmoor started.'}
          </p>
          {s.vault_state.locked && (
            <p className="settings-muted">
              Stored secrets cannot be read until one is stored again: enter a token again where it is used (Settings → Integrations,
              Toolbox → Connections, the add-on workbenches) to unlock the vault.
            </p>
          )}
        </>
      )}
      <ErrorText error={error} />
    </section>
  );
}

export function SecondFactor({ repo }: { repo: string }) {
  const flag = useAsync(() => securitySettingsApi.twoFaGet(repo), [repo]);
  const { busy, error, run } = useAction();
  const [answer, setAnswer] = useState<string | null>(null);
  const challenge = (ask: () => Promise<boolean>, name: string) =>
    run(async () => {
      setAnswer(null);
      setAnswer((await ask()) ? `${name} verified your presence.` : 'No security key answered');
    });
  return (
    <section aria-label="Second factor">
      <h3 className="settings-h3">Second factor</h3>
      {!flag.data ? (
        flag.error ? <ErrorText error={flag.error} /> : <Spinner small />
      ) : (
        <div className="settings-row">
          <Toggle
            label="Second factor for destructive operations"
            checked={flag.data.two_fa_destructive}
            disabled={busy}
            onChange={(on) => void run(async () => flag.set(await securitySettingsApi.twoFaSet(repo, on)))}
          />
          <span>Ask for a second factor before force pushes and other destructive operations here.</span>
        </div>
      )}
      <div className="settings-row">
        <Button disabled={busy} onClick={() => void challenge(securitySettingsApi.yubikeyChallenge, 'The YubiKey')}>
          Try YubiKey
        </Button>
        <Button disabled={busy} onClick={() => void challenge(securitySettingsApi.webauthnChallenge, 'The security key')}>
          Try security key (WebAuthn)
        </Button>
        {busy && <Spinner small label="Waiting for the key" />}
      </div>
      {answer && (
        <p role="status" aria-label="Challenge answer">
          {answer}
        </p>
      )}
      <ErrorText error={error} />
    </section>
  );
}
