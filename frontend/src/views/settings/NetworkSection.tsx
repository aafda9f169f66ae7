// How forge traffic leaves this machine: the proxy (with its sign-in typed apart from the
// address; a password goes to the credential store and never comes back to the page), the hosts
// whose certificates the user vouches for, and whether a VPN seems to be up.
import { useEffect, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { ProxyConfig } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';

export function NetworkSection() {
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Network</h2>
      <p className="settings-muted">How Quillmoor reaches forges: a proxy, hosts you trust, and what VPN is up.</p>
      <ProxyForm />
      <TrustedHosts />
      <VpnStatusView />
    </div>
  );
}

/** A proxy address split into the address shown and the sign-in kept apart. */
export interface ProxyParts {
  address: string;
  user: string;
  password: string;
}

const decode = (s: string) => {
  try {
    return decodeURIComponent(s);
  } catch {
    return s;
  }
};

export function splitProxy(url: string): ProxyParts {
  const m = /^([a-z][a-z0-9+.-]*:\/\/)?(?:([^@/]*)@)?(.*)$/i.exec(url.trim());
  if (!m || m[2] === undefined) return { address: url.trim(), user: '', password: '' };
  const info = m[2];
  const colon = info.indexOf(':');
  return {
    address: `${m[1] ?? ''}${m[3]}`,
    user: decode(colon < 0 ? info : info.slice(0, colon)),
    password: colon < 0 ? '' : decode(info.slice(colon + 1)),
  };
}

export function joinProxy({ address, user, password }: ProxyParts): string {
  const a = address.trim();
  if (!a || !user) return a;
  const m = /^([a-z][a-z0-9+.-]*:\/\/)?(.*)$/i.exec(a)!;
  const info = encodeURIComponent(user) + (password ? `:${encodeURIComponent(password)}` : '');
  return `${m[1] ?? ''}${info}@${m[2]}`;
}

type ProxyKey = 'http_proxy' | 'https_proxy';
interface ProxyFields {
  address: string;
  user: string;
  /** Typed now; empty keeps the one stored for this user. */
  password: string;
  /** The user the stored address names: a password may be stored for that user. */
  storedUser: string;
}

const proxyLabels: Record<ProxyKey, string> = { http_proxy: 'HTTP proxy', https_proxy: 'HTTPS proxy' };
const emptyProxy: ProxyConfig = { http_proxy: '', https_proxy: '', no_proxy: '', pac_url: '' };

function fieldsOf(url: string): ProxyFields {
  const p = splitProxy(url);
  return { address: p.address, user: p.user, password: '', storedUser: p.user };
}

/** The record to store: a password left empty sends the address with its user only, and the
 * password stored for that user stays in use. */
export function proxyToSave(form: Record<ProxyKey, ProxyFields>, noProxy: string, pacUrl: string): ProxyConfig {
  const url = (f: ProxyFields) => joinProxy({ address: f.address, user: f.user.trim(), password: f.password });
  return { http_proxy: url(form.http_proxy), https_proxy: url(form.https_proxy), no_proxy: noProxy.trim(), pac_url: pacUrl.trim() };
}

function ProxyForm() {
  const stored = useAsync(() => api.forgeProxyGet(), []);
  const save = useAction();
  const [form, setForm] = useState<Record<ProxyKey, ProxyFields>>({ http_proxy: fieldsOf(''), https_proxy: fieldsOf('') });
  const [noProxy, setNoProxy] = useState('');
  const [pacUrl, setPacUrl] = useState('');
  const [saved, setSaved] = useState<string | null>(null);

  const show = (cfg: ProxyConfig) => {
    setForm({ http_proxy: fieldsOf(cfg.http_proxy), https_proxy: fieldsOf(cfg.https_proxy) });
    setNoProxy(cfg.no_proxy);
    setPacUrl(cfg.pac_url);
  };
  useEffect(() => {
    if (stored.data) show(stored.data);
  }, [stored.data]);

  const store = (cfg: ProxyConfig, done: string) => {
    setSaved(null);
    void save.run(async () => {
      const answer = await api.forgeProxySet(cfg);
      stored.set(answer);
      show(answer);
      setSaved(done);
    });
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    store(proxyToSave(form, noProxy, pacUrl), 'Saved. Forge requests and programs started from now on use this proxy.');
  };

  const set = (key: ProxyKey, patch: Partial<ProxyFields>) => setForm((f) => ({ ...f, [key]: { ...f[key], ...patch } }));
  const any = (['http_proxy', 'https_proxy', 'no_proxy', 'pac_url'] as const).some((k) => !!stored.data?.[k]);

  return (
    <section aria-labelledby="network-proxy">
      <h3 id="network-proxy" className="settings-h3">
        Proxy
      </h3>
      {stored.loading && !stored.data && <Spinner label="Reading the proxy settings" />}
      <ErrorText error={stored.error ? `${stored.error} Saving below writes new settings.` : null} />
      <form className="settings-form" aria-label="Proxy" onSubmit={submit}>
        {(Object.keys(proxyLabels) as ProxyKey[]).map((key) => (
          <fieldset key={key} className="settings-card">
            <legend>{proxyLabels[key]}</legend>
            <Field label={`${proxyLabels[key]} address`}>
              <input
                value={form[key].address}
                onChange={(e) => set(key, { address: e.target.value })}
                placeholder="http://proxy.example:3128"
                spellCheck={false}
              />
            </Field>
            <div className="settings-row">
              <Field label={`${proxyLabels[key]} user`}>
                <input value={form[key].user} autoComplete="off" onChange={(e) => set(key, { user: e.target.value })} />
              </Field>
              <Field
                label={`${proxyLabels[key]} password`}
                hint={
                  form[key].storedUser && form[key].user.trim() === form[key].storedUser
                    ? 'Leave empty to keep the password stored for this user.'
                    : undefined
                }
              >
                <input type="password" autoComplete="off" value={form[key].password} onChange={(e) => set(key, { password: e.target.value })} />
              </Field>
            </div>
          </fieldset>
        ))}
        <Field label="No proxy for" hint="Hosts reached directly, separated by commas (e.g. localhost,.corp.example).">
          <input value={noProxy} onChange={(e) => setNoProxy(e.target.value)} spellCheck={false} />
        </Field>
        <Field label="PAC address" hint="Kept for reference; requests use the proxies above.">
          <input value={pacUrl} onChange={(e) => setPacUrl(e.target.value)} spellCheck={false} />
        </Field>
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={save.busy}>
            Save proxy
          </Button>
          <Button disabled={save.busy || !any} onClick={() => store(emptyProxy, 'Proxy removed. Forge requests go out directly.')}>
            Remove proxy
          </Button>
          {saved && !save.busy && (
            <span className="settings-muted" role="status">
              {saved}
            </span>
          )}
        </div>
        <ErrorText error={save.error ? `${save.error} Correct the values and save again.` : null} />
      </form>
    </section>
  );
}

function TrustedHosts() {
  const hosts = useAsync(() => api.forgeTrustedHosts(), []);
  const change = useAction();
  // A removed host takes its Remove button along: the next host's Remove, else the host field.
  const focus = useRowFocus('section[aria-labelledby="network-trust"]');
  const confirm = useConfirm();
  const [host, setHost] = useState('');

  const add = (e: FormEvent) => {
    e.preventDefault();
    void change.run(async () => {
      hosts.set(await api.forgeTrustedHostSet(host.trim(), true));
      setHost('');
    });
  };
  const remove = async (h: string) => {
    const pressed = focus.note();
    if (!(await confirm({ title: `Remove ${h}?`, message: `${h} is no longer on the list of trusted hosts.`, confirmLabel: 'Remove' }))) return;
    await change.run(async () => hosts.set(await api.forgeTrustedHostSet(h, false)));
    focus.settle(pressed);
  };

  return (
    <section aria-labelledby="network-trust">
      <h3 id="network-trust" className="settings-h3">
        Trusted hosts
      </h3>
      <p className="settings-muted">
        A note of the hosts whose certificates you vouch for. Certificates are still checked for every host: a host with a certificate the
        system does not trust stays unreachable until its authority is installed.
      </p>
      {hosts.loading && !hosts.data ? (
        <Spinner label="Reading the trusted hosts" />
      ) : (
        <ul className="settings-list" aria-label="Trusted hosts">
          {(hosts.data ?? []).length === 0 && <li className="settings-muted settings-none">No trusted hosts.</li>}
          {(hosts.data ?? []).map((h) => (
            <li key={h} className="settings-list-item">
              <span className="mono settings-grow">{h}</span>
              <Button small variant="ghost" disabled={change.busy} onClick={() => void remove(h)} aria-label={`Remove ${h}`}>
                Remove
              </Button>
            </li>
          ))}
        </ul>
      )}
      <ErrorText error={hosts.error} />
      <form className="settings-form settings-row" aria-label="Add a trusted host" onSubmit={add}>
        <Field label="Host">
          <input value={host} onChange={(e) => setHost(e.target.value)} placeholder="git.corp.example" spellCheck={false} />
        </Field>
        <Button type="submit" busy={change.busy} disabled={!host.trim()}>
          Add host
        </Button>
      </form>
      <ErrorText error={change.error} />
    </section>
  );
}

function VpnStatusView() {
  const vpn = useAsync(() => api.forgeVpnStatus(), []);
  const v = vpn.data;
  const none = v && !v.tailscale_running && v.wireguard_interfaces.length === 0 && v.generic_vpn_routes.length === 0;
  return (
    <section aria-labelledby="network-vpn">
      <h3 id="network-vpn" className="settings-h3">
        VPN status
      </h3>
      <div className="settings-row">
        <Button small busy={vpn.loading} onClick={() => void vpn.reload()}>
          Refresh
        </Button>
        {vpn.loading && <span className="settings-muted">Asking tailscale, wg and ip (up to a few seconds each)…</span>}
      </div>
      <ErrorText error={vpn.error ? `${vpn.error} Press Refresh to try again.` : null} />
      {v && (
        <dl className="settings-facts" aria-label="VPN details">
          <dt>Tailscale</dt>
          <dd>
            <Badge tone={v.tailscale_running ? 'ok' : 'neutral'}>{v.tailscale_running ? 'running' : 'not running'}</Badge>
            {v.tailscale_ip && <span className="mono"> {v.tailscale_ip}</span>}
          </dd>
          <dt>WireGuard</dt>
          <dd className="mono">{v.wireguard_interfaces.length ? v.wireguard_interfaces.join(', ') : 'no interfaces'}</dd>
          <dt>Tunnel routes</dt>
          <dd className="mono">{v.generic_vpn_routes.length ? v.generic_vpn_routes.join(', ') : 'none'}</dd>
        </dl>
      )}
      {none && <p className="settings-muted">No VPN seen: forge traffic goes out through the ordinary network.</p>}
    </section>
  );
}
