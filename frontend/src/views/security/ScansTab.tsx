// The scans of one repository: secrets in its files, compliance data, the declared
// dependencies, their licences and their known vulnerabilities.
import { useState } from 'react';
import { securityApi } from '../../api/commands';
import type {
  ComplianceCategoryName,
  ComplianceFindings,
  LicenseReport,
  SbomEntry,
  SecretScanSummary,
  VulnScanReport,
} from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner } from '../../components/ui';
import { plural } from '../../lib/format';
import { Figures, noRepo, useAction } from './shared';

const categories: { id: ComplianceCategoryName; label: string }[] = [
  { id: 'pii', label: 'Personal data (PII)' },
  { id: 'pci', label: 'Payment cards and banks (PCI)' },
  { id: 'hipaa', label: 'Health identifiers (HIPAA)' },
  { id: 'gdpr', label: 'European identifiers (GDPR)' },
];

export default function ScansTab({ repo }: { repo: string }) {
  if (!repo) return <EmptyState title="No repository">{noRepo}</EmptyState>;
  return (
    <>
      <SecretsScan repo={repo} key={`s-${repo}`} />
      <ComplianceScan repo={repo} key={`c-${repo}`} />
      <Dependencies repo={repo} key={`d-${repo}`} />
    </>
  );
}

function SecretsScan({ repo }: { repo: string }) {
  const scan = useAction<SecretScanSummary>();
  const r = scan.result;
  return (
    <div className="security-section" aria-label="Secret scan">
      <h2>Secrets in files</h2>
      <div className="security-tools">
        <Button small onClick={() => void scan.run(() => securityApi.secretsScan(repo))} busy={scan.busy}>
          Scan for secrets
        </Button>
        {scan.busy && <Spinner small label="Scanning the files" />}
      </div>
      <ErrorText error={scan.error} />
      {r && (
        <>
          <Figures
            label="Secret scan"
            items={[
              ['findings', r.findings.length],
              ['files scanned', r.files_scanned],
              ['files skipped', r.files_skipped],
            ]}
          />
          {r.truncated && <p className="security-muted">Stopped after {plural(r.files_scanned, 'file')}; more were left.</p>}
          {r.findings.length === 0 ? (
            <p>No secrets found.</p>
          ) : (
            <ul className="security-list" aria-label="Secret findings">
              {r.findings.map((f, i) => (
                <li key={i}>
                  <Badge tone={f.severity === 'high' ? 'danger' : 'warn'}>{f.severity}</Badge>
                  <span className="security-list-main">
                    <span>{f.pattern}</span>
                    <span className="security-muted security-mono">
                      {f.file}:{f.line}:{f.column} {f.snippet}
                    </span>
                  </span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}

function ComplianceScan({ repo }: { repo: string }) {
  const [category, setCategory] = useState<ComplianceCategoryName>('pii');
  const scan = useAction<ComplianceFindings>();
  const r = scan.result;
  return (
    <div className="security-section" aria-label="Compliance scan">
      <h2>Compliance data</h2>
      <div className="security-tools">
        <Field label="Category">
          <select value={category} onChange={(e) => setCategory(e.target.value as ComplianceCategoryName)}>
            {categories.map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </select>
        </Field>
        <Button small onClick={() => void scan.run(() => securityApi.complianceScan(repo, category))} busy={scan.busy}>
          Scan
        </Button>
        {scan.busy && <Spinner small label="Scanning for compliance data" />}
      </div>
      <ErrorText error={scan.error} />
      {r && (
        <>
          <p>
            {plural(r.findings.length, 'finding')} in {plural(r.files_scanned, 'file')} ({r.category})
          </p>
          {r.findings.length > 0 && (
            <table className="security-table" aria-label="Compliance findings">
              <thead>
                <tr>
                  <th>Kind</th>
                  <th>File</th>
                  <th>Line</th>
                  <th>Snippet</th>
                </tr>
              </thead>
              <tbody>
                {r.findings.map((f, i) => (
                  <tr key={i}>
                    <td>{f.kind}</td>
                    <td className="security-mono">{f.file}</td>
                    <td>{f.line}</td>
                    <td className="security-mono">{f.snippet}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </>
      )}
    </div>
  );
}

function Dependencies({ repo }: { repo: string }) {
  const sbom = useAction<SbomEntry[]>();
  const licences = useAction<LicenseReport>();
  const vulns = useAction<VulnScanReport>();
  return (
    <div className="security-section" aria-label="Dependencies">
      <h2>Dependencies</h2>
      <div className="security-tools">
        <Button small onClick={() => void sbom.run(() => securityApi.sbomCollect(repo))} busy={sbom.busy}>
          List dependencies
        </Button>
        <Button small onClick={() => void licences.run(() => securityApi.licenseAudit(repo))} busy={licences.busy}>
          Audit licences
        </Button>
        <Button small onClick={() => void vulns.run(() => securityApi.vulnScan(repo))} busy={vulns.busy}>
          Check for vulnerabilities
        </Button>
        {vulns.busy && <Spinner small label="Asking the vulnerability database" />}
      </div>
      <ErrorText error={sbom.error} />
      {sbom.result && sbom.result.length === 0 && <p>No dependency manifest in the repository's root folder.</p>}
      {sbom.result && sbom.result.length > 0 && (
        <table className="security-table" aria-label="Bill of materials">
          <thead>
            <tr>
              <th>Package</th>
              <th>Version</th>
              <th>Ecosystem</th>
              <th>Manifest</th>
            </tr>
          </thead>
          <tbody>
            {sbom.result.map((e, i) => (
              <tr key={i}>
                <td>{e.name}</td>
                <td className="security-mono">{e.version || '—'}</td>
                <td>{e.ecosystem}</td>
                <td>{e.source}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <ErrorText error={licences.error} />
      {licences.result && (
        <>
          <p>
            Primary licence: <strong>{licences.result.primary ?? 'none found'}</strong>
          </p>
          {licences.result.entries.length > 0 && (
            <ul className="security-list" aria-label="Licence evidence">
              {licences.result.entries.map((e, i) => (
                <li key={i}>
                  <Badge tone={e.confidence === 'low' ? 'warn' : 'info'}>{e.confidence}</Badge>
                  <span className="security-list-main">
                    <span>
                      {e.guessed_spdx}
                      {e.package ? ` (${e.package})` : ''}
                    </span>
                    <span className="security-muted security-mono">{e.source_path}</span>
                  </span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
      <ErrorText error={vulns.error} />
      {vulns.result && (
        <>
          {vulns.result.degraded && (
            <ErrorText error={`The vulnerability database could not be asked: ${vulns.result.degraded_reason ?? ''}. Try again later.`} />
          )}
          {!vulns.result.degraded && (
            <p>
              {plural(vulns.result.findings.length, 'known vulnerability', 'known vulnerabilities')} in{' '}
              {plural(vulns.result.queried, 'versioned dependency', 'versioned dependencies')}
            </p>
          )}
          {vulns.result.findings.length > 0 && (
            <ul className="security-list" aria-label="Vulnerabilities">
              {vulns.result.findings.map((f, i) => (
                <li key={i}>
                  <Badge tone={f.severity === 'high' || f.severity === 'critical' ? 'danger' : 'warn'}>{f.severity}</Badge>
                  <span className="security-list-main">
                    <span>
                      {f.package} {f.version} · {f.vuln_id}
                    </span>
                    <span className="security-muted">{f.summary}</span>
                  </span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}
