// A dependency scanner's report (Snyk, Mend or SARIF) read from a file on this computer and shown
// as one list of vulnerable packages, whatever tool wrote it.
import { useState, type FormEvent } from 'react';
import { scanImportApi, type ScaFinding } from '../../../api/advanced';
import { Badge, Button, ErrorText, Field, type BadgeTone } from '../../../components/ui';
import { plural } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';

const tones: Record<string, BadgeTone> = { critical: 'danger', high: 'danger', error: 'danger', medium: 'warn', warning: 'warn', low: 'info', note: 'info' };

export function ScanImport() {
  const { busy, error, run } = useAction();
  const [path, setPath] = useState('');
  const [findings, setFindings] = useState<ScaFinding[] | null>(null);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const p = path.trim();
    if (!p.startsWith('/')) return void run(() => Promise.reject('Give the report file from the top, such as /home/me/snyk.json.'));
    void run(async () => {
      setFindings(null);
      setFindings(await scanImportApi.parseReport(p));
    });
  };
  return (
    <section aria-label="Scan import">
      <h3 className="settings-h3">Dependency scan import</h3>
      <form className="settings-row" onSubmit={submit}>
        <Field label="Report file" hint="A Snyk or Mend JSON report, or SARIF 2.x.">
          <input className="qm-input mono" aria-label="Report file" value={path} onChange={(e) => setPath(e.target.value)} />
        </Field>
        <Button type="submit" busy={busy}>
          Import
        </Button>
      </form>
      {findings &&
        (findings.length === 0 ? (
          <p className="settings-muted settings-none">The report lists no vulnerabilities.</p>
        ) : (
          <>
            <p className="settings-muted">{plural(findings.length, 'finding')}</p>
            <ul className="settings-list settings-picklist" aria-label="Scan findings">
              {findings.map((f, i) => (
                <li key={i} className="settings-list-item">
                  <Badge tone={tones[f.severity.toLowerCase()] ?? 'neutral'}>{f.severity}</Badge>
                  <span className="settings-grow">
                    <span className="settings-strong">{f.package}</span>
                    {f.version && <span className="mono settings-muted"> {f.version}</span>} <span className="mono">{f.vuln_id}</span> {f.title}
                  </span>
                  <span className="settings-muted">{f.source}</span>
                </li>
              ))}
            </ul>
          </>
        ))}
      <ErrorText error={error} />
    </section>
  );
}
