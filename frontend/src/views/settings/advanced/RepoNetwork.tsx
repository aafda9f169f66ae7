// A repository's own network settings, kept in its Git configuration so that every Git client
// obeys them: the proxies, the SSH key file, and a check of its submodules' URLs.
import { useEffect, useState, type FormEvent } from 'react';
import { repoNetworkApi, type SubmoduleUrlReport } from '../../../api/advanced';
import { Badge, Button, ErrorText, Field, Spinner } from '../../../components/ui';
import { plural } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';

export function RepoNetwork({ repo }: { repo: string }) {
  const { busy, error, run } = useAction();
  const [http, setHttp] = useState('');
  const [https, setHttps] = useState('');
  const [key, setKey] = useState('');
  const [sshCommand, setSshCommand] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [report, setReport] = useState<SubmoduleUrlReport | null>(null);
  useEffect(() => {
    void run(async () => {
      const [p, s] = await Promise.all([repoNetworkApi.proxyGet(repo), repoNetworkApi.sshGet(repo)]);
      setHttp(p.http_proxy ?? '');
      setHttps(p.https_proxy ?? '');
      setKey(s.key_path ?? '');
      setSshCommand(s.ssh_command);
      setLoaded(true);
    });
  }, [repo, run]);
  const saveProxies = (e: FormEvent) => {
    e.preventDefault();
    void run(async () => {
      const p = await repoNetworkApi.proxySet(repo, http.trim() || null, https.trim() || null);
      setHttp(p.http_proxy ?? '');
      setHttps(p.https_proxy ?? '');
    });
  };
  const saveKey = (e: FormEvent) => {
    e.preventDefault();
    void run(async () => {
      const s = await repoNetworkApi.sshSet(repo, key.trim() || null);
      setKey(s.key_path ?? '');
      setSshCommand(s.ssh_command);
    });
  };
  return (
    <section aria-label="Network">
      <h3 className="settings-h3">Proxy, SSH key and submodules</h3>
      {!loaded ? (
        error ? <ErrorText error={error} /> : <Spinner small />
      ) : (
        <>
          <form className="settings-row" onSubmit={saveProxies} aria-label="Repository proxies">
            <Field label="HTTP proxy" hint="Without a login: Git asks its credential store for it.">
              <input className="qm-input mono" aria-label="HTTP proxy" value={http} onChange={(e) => setHttp(e.target.value)} placeholder="http://proxy:3128" />
            </Field>
            <Field label="HTTPS proxy">
              <input className="qm-input mono" aria-label="HTTPS proxy" value={https} onChange={(e) => setHttps(e.target.value)} />
            </Field>
            <Button type="submit" disabled={busy}>
              Save proxies
            </Button>
          </form>
          <form className="settings-row" onSubmit={saveKey} aria-label="Repository SSH key">
            <Field label="SSH key file" hint="Git uses this key and no SSH configuration of yours; empty uses your usual SSH.">
              <input className="qm-input mono" aria-label="SSH key file" value={key} onChange={(e) => setKey(e.target.value)} placeholder="/home/me/.ssh/id_ed25519" />
            </Field>
            <Button type="submit" disabled={busy}>
              Save key
            </Button>
          </form>
          {sshCommand && <p className="mono settings-muted">core.sshCommand = {sshCommand}</p>}
          <div className="settings-row">
            <Button disabled={busy} onClick={() => void run(async () => setReport(await repoNetworkApi.submodulesValidate(repo)))}>
              Check submodule URLs
            </Button>
          </div>
          {report && (
            <div className="settings-card" role="status" aria-label="Submodule check">
              <p>
                {plural(report.total, 'submodule')} checked, {plural(report.warnings.length, 'warning')}.
              </p>
              {report.warnings.map((w) => (
                <p key={w.path}>
                  <Badge tone={w.severity === 'high' ? 'danger' : w.severity === 'medium' ? 'warn' : 'info'}>{w.severity}</Badge>{' '}
                  <span className="mono">{w.path}</span> {w.reason}
                </p>
              ))}
            </div>
          )}
        </>
      )}
      {loaded && <ErrorText error={error} />}
    </section>
  );
}
