// Forge hosts and their access tokens. A token goes straight to the native side, which keeps it
// in the system's credential store; the page never shows one back, only whether one is set.
import { useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { ForgeHost, ForgeKind } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';
import { useApp } from '../../state/app';

export const forgeKinds: { id: ForgeKind; label: string }[] = [
  { id: 'gitlab', label: 'GitLab' },
  { id: 'github', label: 'GitHub' },
  { id: 'gitea', label: 'Gitea / Forgejo' },
  { id: 'bitbucket', label: 'Bitbucket' },
  { id: 'custom', label: 'Other' },
];

export function ForgeHostsSection() {
  const { setConfig } = useApp();
  const hosts = useAsync(() => api.forgeHosts(), []);
  const confirm = useConfirm();
  const [host, setHost] = useState('');
  const [kind, setKind] = useState<ForgeKind>('gitlab');
  const [token, setToken] = useState('');
  const { busy, error, run } = useAction();
  const detection = useAction();
  // A removed host takes its Remove button along: the next host's Remove, else the host field.
  const focus = useRowFocus('.settings-section');
  const [tokenFor, setTokenFor] = useState<ForgeHost | null>(null);

  const afterChange = (work: () => Promise<void>) =>
    run(async () => {
      await work();
      await hosts.reload();
    });

  const add = (e: FormEvent) => {
    e.preventDefault();
    void afterChange(async () => {
      setConfig(await api.forgeHostAdd(host.trim(), kind, token.trim() ? token : null));
      setHost('');
      setToken('');
    });
  };

  const detect = () => detection.run(async () => setKind(await api.forgeKindDetect(host.trim())));

  const remove = async (h: ForgeHost) => {
    const pressed = focus.note();
    const yes = await confirm({
      title: `Remove ${h.host}?`,
      message: h.has_token ? 'The host and its stored token are removed.' : 'The host is removed.',
      confirmLabel: 'Remove',
      danger: true,
    });
    if (!yes) return;
    await afterChange(async () => setConfig(await api.forgeHostRemove(h.host)));
    focus.settle(pressed);
  };

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Forge hosts</h2>
      <p className="settings-muted">Hosts whose merge requests and pipelines Quillmoor reads, with the token used there.</p>
      {hosts.loading && !hosts.data ? (
        <Spinner />
      ) : (
        <ul className="settings-list" aria-label="Forge hosts">
          {(hosts.data ?? []).length === 0 && <li className="settings-muted settings-none">No hosts yet.</li>}
          {(hosts.data ?? []).map((h) => (
            <li key={h.host} className="settings-list-item">
              <span className="mono settings-grow">{h.host}</span>
              <Badge>{forgeKinds.find((k) => k.id === h.kind)?.label ?? h.kind}</Badge>
              <Badge tone={h.has_token ? 'ok' : 'neutral'}>{h.has_token ? 'token set' : 'no token'}</Badge>
              <Button small onClick={() => setTokenFor(h)} disabled={busy}>
                {h.has_token ? 'Replace token' : 'Set token'}
              </Button>
              <Button small variant="ghost" onClick={() => void remove(h)} disabled={busy} aria-label={`Remove ${h.host}`}>
                Remove
              </Button>
            </li>
          ))}
        </ul>
      )}
      <ErrorText error={hosts.error} />

      {tokenFor && (
        <TokenForm
          host={tokenFor}
          busy={busy}
          onCancel={() => setTokenFor(null)}
          onSave={(value) =>
            void afterChange(async () => {
              // An empty token clears the stored one.
              setConfig(await api.forgeHostAdd(tokenFor.host, tokenFor.kind, value));
              setTokenFor(null);
            })
          }
        />
      )}

      <h3 className="settings-h3">Add a host</h3>
      <form className="settings-form" onSubmit={add}>
        <Field label="Host">
          <input value={host} onChange={(e) => setHost(e.target.value)} placeholder="gitlab.example.com" />
        </Field>
        <div className="settings-row">
          <Field label="Kind">
            <select value={kind} onChange={(e) => setKind(e.target.value as ForgeKind)}>
              {forgeKinds.map((k) => (
                <option key={k.id} value={k.id}>
                  {k.label}
                </option>
              ))}
            </select>
          </Field>
          <Button onClick={() => void detect()} busy={detection.busy} disabled={!host.trim()}>
            Detect
          </Button>
        </div>
        <Field label="Access token (optional)" hint="Kept in the system's credential store, never shown again.">
          <input type="password" autoComplete="off" value={token} onChange={(e) => setToken(e.target.value)} />
        </Field>
        <Button type="submit" variant="primary" busy={busy} disabled={!host.trim()}>
          Add host
        </Button>
      </form>
      <ErrorText error={error ?? detection.error} />
    </div>
  );
}

function TokenForm({
  host,
  busy,
  onSave,
  onCancel,
}: {
  host: ForgeHost;
  busy: boolean;
  onSave: (token: string) => void;
  onCancel: () => void;
}) {
  const [value, setValue] = useState('');
  return (
    <form
      className="settings-form settings-card"
      onSubmit={(e) => {
        e.preventDefault();
        onSave(value);
      }}
    >
      <Field label={`Token for ${host.host}`} hint="Leave empty and save to remove the stored token.">
        <input type="password" autoComplete="off" value={value} onChange={(e) => setValue(e.target.value)} autoFocus />
      </Field>
      <div className="settings-row">
        <Button type="submit" variant="primary" busy={busy}>
          Save token
        </Button>
        <Button onClick={onCancel}>Cancel</Button>
      </div>
    </form>
  );
}
