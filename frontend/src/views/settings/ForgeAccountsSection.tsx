// Forge accounts: several per forge and per host, each with its token in the system's credential
// store. A token is typed into a password field and goes straight to the native side; nothing
// here ever shows one back, only whether one is stored and when it runs out.
import { useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { ExpiringAccount, ForgeAccountHealth, ForgeKind, OAuthBeginResponse, OAuthCompleteResult } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';
import { accountKinds, expiryText, expiryTone, newAccountId, providerLabel } from '../forge/forgeShared';
import { OrgsPanel } from '../forge/OrgsPanel';
import { ForgejoDetectButton } from '../forge/ForgejoDetect';
import '../forge/forge.css';

// Tokens about to run out are named this many days ahead.
const EXPIRY_WINDOW_DAYS = 14;

const defaultScopes: Partial<Record<ForgeKind, string>> = { github: 'repo read:org', gitlab: 'api', gitea: '' };

type Panel = { kind: 'rotate' | 'clone' | 'orgs'; account: ForgeAccountHealth } | null;

export function ForgeAccountsSection() {
  const health = useAsync(() => api.forgeAccountsHealth(), []);
  const expiring = useAsync(() => api.forgeAccountsExpiring(EXPIRY_WINDOW_DAYS), []);
  const bindings = useAsync(() => api.forgeRepoIdentities(), []);
  const confirm = useConfirm();
  const action = useAction();
  // A removed account takes its row and Remove button along: the next account's Remove, else the
  // first field of the forms below.
  const focus = useRowFocus('.settings-section');
  const [panel, setPanel] = useState<Panel>(null);
  const [notice, setNotice] = useState<string | null>(null);

  const accounts = health.data ?? [];
  const ids = accounts.map((h) => h.account.id);

  const reloadAll = async () => {
    await Promise.all([health.reload(), expiring.reload(), bindings.reload()]);
  };
  const change = (work: () => Promise<unknown>, done?: string) =>
    action.run(async () => {
      setNotice(null);
      await work();
      await reloadAll();
      if (done) setNotice(done);
    });

  const remove = async (h: ForgeAccountHealth) => {
    const pressed = focus.note();
    const a = h.account;
    const yes = await confirm({
      title: `Remove ${a.label}?`,
      message: `The account ${a.username || a.id} on ${a.host}, its stored token and its repository bindings are removed.`,
      confirmLabel: 'Remove',
      danger: true,
    });
    if (!yes) return;
    await change(() => api.forgeAccountRemove(a.id), `${a.label} was removed.`);
    focus.settle(pressed);
  };

  const rotateFor = (id: string) => {
    const h = accounts.find((x) => x.account.id === id);
    if (h) setPanel({ kind: 'rotate', account: h });
  };

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Forge accounts</h2>
      <p className="settings-muted">
        Accounts on GitHub, GitLab, Gitea and Forgejo servers. The inbox, pipelines and releases use them; a repository uses the account
        bound to it, else the active account of its host.
      </p>

      <ExpiringNotices items={expiring.data ?? []} onRotate={rotateFor} />
      <ErrorText error={expiring.error} />

      {health.loading && !health.data ? (
        <Spinner />
      ) : (
        <ul className="settings-list" aria-label="Forge accounts">
          {accounts.length === 0 && <li className="settings-muted settings-none">No accounts yet. Add one with a token or sign in below.</li>}
          {accounts.map((h) => (
            <AccountRow
              key={h.account.id}
              health={h}
              busy={action.busy}
              onActivate={() =>
                void change(() => api.forgeAccountSetActive(h.account.provider, h.account.host, h.account.id), `${h.account.label} is now active on ${h.account.host}.`)
              }
              onRotate={() => setPanel({ kind: 'rotate', account: h })}
              onClone={() => setPanel({ kind: 'clone', account: h })}
              onOrgs={() => setPanel(panel?.kind === 'orgs' && panel.account.account.id === h.account.id ? null : { kind: 'orgs', account: h })}
              onRemove={() => void remove(h)}
            />
          ))}
        </ul>
      )}
      <ErrorText error={health.error ? `${health.error} Press Reload to try again.` : null} />
      {health.error && (
        <div className="settings-row">
          <Button small onClick={() => void reloadAll()}>
            Reload
          </Button>
        </div>
      )}

      {panel?.kind === 'rotate' && (
        <RotateForm
          health={panel.account}
          busy={action.busy}
          onCancel={() => setPanel(null)}
          onSave={(token, expiresAt) =>
            void change(async () => {
              await api.forgeTokenRotate(panel.account.account.id, token, expiresAt);
              setPanel(null);
            }, `The token of ${panel.account.account.label} was replaced.`)
          }
        />
      )}
      {panel?.kind === 'orgs' && <OrgsPanel key={panel.account.account.id} account={panel.account.account} onClose={() => setPanel(null)} />}
      {panel?.kind === 'clone' && (
        <CloneForm
          health={panel.account}
          busy={action.busy}
          onCancel={() => setPanel(null)}
          onSave={(label, username, token) => {
            const src = panel.account.account;
            const newId = newAccountId(src.provider, src.host, username || `${src.username}-copy`, ids);
            void change(async () => {
              await api.forgeAccountClone({
                source_account_id: src.id,
                new_account_id: newId,
                new_label: label,
                new_username: username || null,
                new_token: token,
              });
              setPanel(null);
            }, `A second account on ${src.host} was added.`);
          }}
        />
      )}
      {notice && (
        <p className="settings-muted" role="status">
          {notice}
        </p>
      )}
      <ErrorText error={action.error} />

      <AddWithToken takenIds={ids} onAdded={async (text) => {
        await reloadAll();
        setNotice(text);
      }} />
      <BrowserSignIn takenIds={ids} onSignedIn={async (text) => {
        await reloadAll();
        setNotice(text);
      }} />

      <Bindings
        rows={bindings.data ?? []}
        loading={bindings.loading && !bindings.data}
        error={bindings.error}
        accounts={accounts}
        busy={action.busy}
        onBind={(repo, accountId) => void change(() => api.forgeRepoIdentitySet(repo, accountId), `${repo} now uses the chosen account.`)}
        onUnbind={(repo) => void change(() => api.forgeRepoIdentityClear(repo), `${repo} uses the active account of its host again.`)}
      />
    </div>
  );
}

function ExpiringNotices({ items, onRotate }: { items: ExpiringAccount[]; onRotate: (id: string) => void }) {
  if (items.length === 0) return null;
  return (
    <ul className="settings-list forge-expiring" aria-label="Tokens running out">
      {items.map((e) => (
        <li key={e.account_id} className="settings-list-item">
          <Badge tone={e.days_until_expiry <= 0 ? 'danger' : 'warn'}>{e.days_until_expiry < 0 ? 'expired' : 'expiring'}</Badge>
          <span className="settings-grow">
            The {providerLabel(e.provider)} token of {e.label} ({e.host}) {expiryText(e.days_until_expiry)}.
          </span>
          <Button small onClick={() => onRotate(e.account_id)} aria-label={`Rotate the token of ${e.label}`}>
            Rotate token
          </Button>
        </li>
      ))}
    </ul>
  );
}

function AccountRow({
  health,
  busy,
  onActivate,
  onRotate,
  onClone,
  onOrgs,
  onRemove,
}: {
  health: ForgeAccountHealth;
  busy: boolean;
  onActivate: () => void;
  onRotate: () => void;
  onClone: () => void;
  onOrgs: () => void;
  onRemove: () => void;
}) {
  const a = health.account;
  const expiry = expiryText(health.days_until_expiry);
  return (
    <li className="settings-list-item forge-account" aria-label={`${a.label} on ${a.host}`}>
      <span className="settings-grow">
        <span className="settings-strong">{a.label}</span> <span className="mono">{a.username ? `${a.username}@${a.host}` : a.host}</span>
        {a.note && <span className="settings-muted settings-block">{a.note}</span>}
      </span>
      <Badge>{providerLabel(a.provider)}</Badge>
      {health.is_active_for_host && <Badge tone="accent">active</Badge>}
      <Badge tone={health.token_present ? 'ok' : 'danger'} title={health.token_present ? undefined : 'Rotate the token to store a new one.'}>
        {health.token_present ? 'token stored' : 'no token'}
      </Badge>
      {expiry && <Badge tone={expiryTone(health.days_until_expiry)}>{expiry}</Badge>}
      {a.oauth && <Badge tone="info">browser sign-in</Badge>}
      {health.repo_override_count > 0 && (
        <Badge>
          {health.repo_override_count} {health.repo_override_count === 1 ? 'repository' : 'repositories'}
        </Badge>
      )}
      {!health.is_active_for_host && (
        <Button small onClick={onActivate} disabled={busy} aria-label={`Make ${a.label} active`}>
          Make active
        </Button>
      )}
      <Button small onClick={onRotate} disabled={busy} aria-label={`Rotate the token of ${a.label}`}>
        Rotate token
      </Button>
      <Button small onClick={onClone} disabled={busy} aria-label={`Clone ${a.label}`}>
        Clone
      </Button>
      {accountKinds.includes(a.provider) && (
        <Button small onClick={onOrgs} aria-label={`Organisations of ${a.label}`}>
          Organisations
        </Button>
      )}
      <Button small variant="ghost" onClick={onRemove} disabled={busy} aria-label={`Remove ${a.label}`}>
        Remove
      </Button>
    </li>
  );
}

function ProviderSelect({ value, onChange }: { value: ForgeKind; onChange: (kind: ForgeKind) => void }) {
  return (
    <select value={value} onChange={(e) => onChange(e.target.value as ForgeKind)}>
      {accountKinds.map((k) => (
        <option key={k} value={k}>
          {providerLabel(k)}
        </option>
      ))}
    </select>
  );
}

function SubmitOrCancel({ label, busy, disabled, onCancel }: { label: string; busy: boolean; disabled: boolean; onCancel: () => void }) {
  return (
    <div className="settings-row">
      <Button type="submit" variant="primary" busy={busy} disabled={disabled}>
        {label}
      </Button>
      <Button onClick={onCancel}>Cancel</Button>
    </div>
  );
}

function RotateForm({
  health,
  busy,
  onSave,
  onCancel,
}: {
  health: ForgeAccountHealth;
  busy: boolean;
  onSave: (token: string, expiresAt: string | null) => void;
  onCancel: () => void;
}) {
  const [token, setToken] = useState('');
  const [expires, setExpires] = useState('');
  return (
    <form
      className="settings-form settings-card"
      aria-label={`New token for ${health.account.label}`}
      onSubmit={(e) => {
        e.preventDefault();
        onSave(token, expires.trim() ? expires.trim() : null);
      }}
    >
      <Field label={`New token for ${health.account.label}`} hint="The new token is stored first; the old one is replaced only once that worked.">
        <input type="password" autoComplete="off" value={token} onChange={(e) => setToken(e.target.value)} autoFocus />
      </Field>
      <Field label="Expires at (optional)" hint="As the forge shows it, e.g. 2027-01-31T00:00:00Z. Empty keeps the old date.">
        <input value={expires} onChange={(e) => setExpires(e.target.value)} />
      </Field>
      <SubmitOrCancel label="Save token" busy={busy} disabled={!token.trim()} onCancel={onCancel} />
    </form>
  );
}

function CloneForm({
  health,
  busy,
  onSave,
  onCancel,
}: {
  health: ForgeAccountHealth;
  busy: boolean;
  onSave: (label: string, username: string, token: string) => void;
  onCancel: () => void;
}) {
  const a = health.account;
  const [label, setLabel] = useState('');
  const [username, setUsername] = useState('');
  const [token, setToken] = useState('');
  return (
    <form
      className="settings-form settings-card"
      aria-label={`Second account on ${a.host}`}
      onSubmit={(e) => {
        e.preventDefault();
        onSave(label, username.trim(), token);
      }}
    >
      <p className="settings-muted">
        A second {providerLabel(a.provider)} account on {a.host}, for example a work and a private identity. It needs its own token.
      </p>
      <Field label="Label" hint={`Empty gives "${a.label} (copy)".`}>
        <input value={label} onChange={(e) => setLabel(e.target.value)} autoFocus />
      </Field>
      <Field label="Username" hint={`Empty keeps ${a.username || 'the same username'}.`}>
        <input value={username} onChange={(e) => setUsername(e.target.value)} />
      </Field>
      <Field label="Token of the second account">
        <input type="password" autoComplete="off" value={token} onChange={(e) => setToken(e.target.value)} />
      </Field>
      <SubmitOrCancel label="Add account" busy={busy} disabled={!token.trim()} onCancel={onCancel} />
    </form>
  );
}

/**
 * Adds an account from a token. The setup wizard opens it on one forge, with that forge's public
 * host filled in and a heading of its own.
 */
export function AddWithToken({
  takenIds,
  onAdded,
  initialProvider = 'github',
  initialHost = '',
  title = 'Add with a token',
}: {
  takenIds: string[];
  onAdded: (notice: string) => Promise<void>;
  initialProvider?: ForgeKind;
  initialHost?: string;
  title?: string;
}) {
  const [provider, setProvider] = useState<ForgeKind>(initialProvider);
  const [host, setHost] = useState(initialHost);
  const [username, setUsername] = useState('');
  const [label, setLabel] = useState('');
  const [token, setToken] = useState('');
  const [expires, setExpires] = useState('');
  const { busy, error, run } = useAction();
  const placeholder = provider === 'github' ? 'github.com' : provider === 'gitlab' ? 'gitlab.example.com' : 'git.example.org';
  const ready = host.trim() !== '' && username.trim() !== '' && token.trim() !== '';

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    const id = newAccountId(provider, host, username, takenIds);
    void run(async () => {
      let notice: string;
      if (provider === 'gitea') {
        // The server says whether it runs Forgejo or Gitea; the account's note keeps the answer.
        const r = await api.forgejoDetectAndAdd({ host: host.trim(), account_id: id, label, username: username.trim(), token });
        notice = `Added ${username.trim()} on ${host.trim()}: ${r.is_forgejo ? 'Forgejo' : 'Gitea'}${r.version ? ` ${r.version}` : ''}.`;
      } else {
        await api.forgeAccountUpsert(
          {
            id,
            provider,
            host: host.trim(),
            username: username.trim(),
            label: label.trim() ? label : username.trim(),
            note: null,
            expires_at: expires.trim() ? expires.trim() : null,
            oauth: false,
          },
          token,
        );
        notice = `Added ${username.trim()} on ${host.trim()}.`;
      }
      setToken('');
      setHost('');
      setUsername('');
      setLabel('');
      setExpires('');
      await onAdded(notice);
    });
  };

  return (
    <>
      <h3 className="settings-h3">{title}</h3>
      <form className="settings-form" aria-label={title} onSubmit={submit}>
        <div className="settings-row">
          <Field label="Forge">
            <ProviderSelect value={provider} onChange={setProvider} />
          </Field>
          <Field label="Host">
            <input value={host} onChange={(e) => setHost(e.target.value)} placeholder={placeholder} />
          </Field>
          {provider === 'gitea' && <ForgejoDetectButton host={host} />}
        </div>
        <div className="settings-row">
          <Field label="Username">
            <input value={username} onChange={(e) => setUsername(e.target.value)} />
          </Field>
          <Field label="Label (optional)">
            <input value={label} onChange={(e) => setLabel(e.target.value)} placeholder={provider === 'gitea' ? 'Forgejo' : 'the username'} />
          </Field>
        </div>
        <Field label="Access token" hint="Kept in the system's credential store, never shown again.">
          <input type="password" autoComplete="off" value={token} onChange={(e) => setToken(e.target.value)} />
        </Field>
        {provider !== 'gitea' && (
          <Field label="Token expires at (optional)" hint="e.g. 2027-01-31T00:00:00Z, for a warning before it runs out.">
            <input value={expires} onChange={(e) => setExpires(e.target.value)} />
          </Field>
        )}
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={busy} disabled={!ready}>
            {provider === 'gitea' ? 'Detect server and add' : 'Add account'}
          </Button>
        </div>
      </form>
      <ErrorText error={error ? `${error}${provider === 'gitea' ? ' Check the host name and that the server is reachable.' : ''}` : null} />
    </>
  );
}

/** What a finished sign-in tells the user, and whether it needs another try. */
export function signInOutcome(r: OAuthCompleteResult): { ok: boolean; text: string } {
  if (r.exchanged && r.account) return { ok: true, text: `Signed in as ${r.account.username || r.account.account_id} on ${r.account.host}.` };
  if (r.timed_out) return { ok: false, text: 'The browser did not come back in time. Start the sign-in again and approve it in the browser.' };
  if (!r.state_ok) return { ok: false, text: 'The browser answered for another sign-in, so nothing was saved. Start the sign-in again.' };
  return { ok: false, text: `${r.message ?? 'The sign-in did not finish.'} Check the client id and secret, then start again.` };
}

function BrowserSignIn({ takenIds, onSignedIn }: { takenIds: string[]; onSignedIn: (notice: string) => Promise<void> }) {
  const [provider, setProvider] = useState<ForgeKind>('github');
  const [host, setHost] = useState('');
  const [clientId, setClientId] = useState('');
  const [clientSecret, setClientSecret] = useState('');
  const [scopes, setScopes] = useState(defaultScopes.github ?? '');
  const [username, setUsername] = useState('');
  const [label, setLabel] = useState('');
  const [flow, setFlow] = useState<OAuthBeginResponse | null>(null);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);
  const begin = useAction();
  const open = useAction();
  const effectiveHost = host.trim() || (provider === 'github' ? 'github.com' : '');
  const ready = effectiveHost !== '' && clientId.trim() !== '';

  const start = (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    setOutcome(null);
    void begin.run(async () => {
      const started = await api.forgeOAuthBegin({ provider, host: effectiveHost, client_id: clientId.trim(), scopes });
      setFlow(started);
      const id = newAccountId(provider, effectiveHost, username || 'oauth', takenIds);
      // The native side waits for the browser's answer (up to five minutes) on the port it opened.
      try {
        const result = await api.forgeOAuthComplete({
          provider,
          host: effectiveHost,
          client_id: clientId.trim(),
          client_secret: clientSecret.trim() ? clientSecret : null,
          redirect_uri: started.redirect_uri,
          code_verifier: started.code_verifier,
          port: started.port,
          account_id: id,
          label: label.trim() ? label : username.trim() || `${providerLabel(provider)} ${effectiveHost}`,
          username: username.trim() || null,
        });
        const o = signInOutcome(result);
        setOutcome(o);
        if (o.ok) {
          setClientSecret('');
          await onSignedIn(o.text);
        }
      } finally {
        setFlow(null);
      }
    });
  };

  return (
    <>
      <h3 className="settings-h3">Sign in through the browser</h3>
      <form className="settings-form" aria-label="Sign in through the browser" onSubmit={start}>
        <div className="settings-row">
          <Field label="Forge">
            <ProviderSelect
              value={provider}
              onChange={(k) => {
                setProvider(k);
                setScopes(defaultScopes[k] ?? '');
              }}
            />
          </Field>
          <Field label="Host">
            <input value={host} onChange={(e) => setHost(e.target.value)} placeholder={provider === 'github' ? 'github.com' : 'gitlab.example.com'} />
          </Field>
        </div>
        <div className="settings-row">
          <Field label="OAuth client id" hint="Of the OAuth application registered on the forge, with redirect http://127.0.0.1/callback.">
            <input value={clientId} onChange={(e) => setClientId(e.target.value)} />
          </Field>
          <Field label="Client secret (if the forge needs one)">
            <input type="password" autoComplete="off" value={clientSecret} onChange={(e) => setClientSecret(e.target.value)} />
          </Field>
        </div>
        <div className="settings-row">
          <Field label="Scopes">
            <input value={scopes} onChange={(e) => setScopes(e.target.value)} />
          </Field>
          <Field label="Username">
            <input value={username} onChange={(e) => setUsername(e.target.value)} />
          </Field>
          <Field label="Label (optional)">
            <input value={label} onChange={(e) => setLabel(e.target.value)} />
          </Field>
        </div>
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={begin.busy} disabled={!ready || begin.busy}>
            Start sign-in
          </Button>
        </div>
      </form>
      {flow && (
        <div className="settings-card settings-form" role="status" aria-label="Waiting for the browser">
          <p className="settings-muted">Open this address in your browser and approve the access. Quillmoor waits up to five minutes.</p>
          <code className="mono forge-url">{flow.authorize_url}</code>
          <div className="settings-row">
            <Button small variant="primary" busy={open.busy} onClick={() => void open.run(() => api.openUrl(flow.authorize_url))}>
              Open in browser
            </Button>
            <Button small onClick={() => void api.copyText(flow.authorize_url).catch(() => undefined)}>
              Copy address
            </Button>
            <Spinner small label="Waiting" />
          </div>
          <ErrorText error={open.error ? `${open.error} Copy the address into the browser instead.` : null} />
        </div>
      )}
      {outcome?.ok && (
        <p className="settings-muted" role="status">
          {outcome.text}
        </p>
      )}
      <ErrorText error={outcome && !outcome.ok ? outcome.text : null} />
      <ErrorText error={begin.error} />
    </>
  );
}

function Bindings({
  rows,
  loading,
  error,
  accounts,
  busy,
  onBind,
  onUnbind,
}: {
  rows: { repo_path: string; account_id: string; account_label: string; host: string; username: string }[];
  loading: boolean;
  error: string | null;
  accounts: ForgeAccountHealth[];
  busy: boolean;
  onBind: (repo: string, accountId: string) => void;
  onUnbind: (repo: string) => void;
}) {
  const [repo, setRepo] = useState('');
  const [accountId, setAccountId] = useState('');
  const chosen = accountId || accounts[0]?.account.id || '';
  return (
    <>
      <h3 className="settings-h3">Repository bindings</h3>
      <p className="settings-muted">A repository bound to an account uses it for its forge, whatever account is active on that host.</p>
      {loading ? (
        <Spinner />
      ) : (
        <ul className="settings-list" aria-label="Repository bindings">
          {rows.length === 0 && <li className="settings-muted settings-none">No repository is bound to an account.</li>}
          {rows.map((r) => (
            <li key={r.repo_path} className="settings-list-item">
              <span className="mono settings-grow">{r.repo_path}</span>
              <span>
                {r.account_label}
                {r.host && <span className="settings-muted"> · {r.username ? `${r.username}@${r.host}` : r.host}</span>}
              </span>
              <Button small variant="ghost" onClick={() => onUnbind(r.repo_path)} disabled={busy} aria-label={`Unbind ${r.repo_path}`}>
                Unbind
              </Button>
            </li>
          ))}
        </ul>
      )}
      <ErrorText error={error} />
      {accounts.length > 0 && (
        <form
          className="settings-form"
          aria-label="Bind a repository"
          onSubmit={(e) => {
            e.preventDefault();
            if (repo.trim() && chosen) {
              onBind(repo.trim(), chosen);
              setRepo('');
            }
          }}
        >
          <div className="settings-row">
            <Field label="Repository folder">
              <input value={repo} onChange={(e) => setRepo(e.target.value)} placeholder="/home/me/code/project" />
            </Field>
            <Field label="Account">
              <select value={chosen} onChange={(e) => setAccountId(e.target.value)}>
                {accounts.map((h) => (
                  <option key={h.account.id} value={h.account.id}>
                    {h.account.label} ({h.account.host})
                  </option>
                ))}
              </select>
            </Field>
            <Button type="submit" disabled={busy || !repo.trim() || !chosen}>
              Bind
            </Button>
          </div>
        </form>
      )}
    </>
  );
}
