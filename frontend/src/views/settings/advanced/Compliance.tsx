// Compliance: the chosen repository scanned for personal (pii, gdpr), payment (pci) or health
// (hipaa) data, the masked findings shown, and the report exported as CSV text or a PDF file.
import { useState } from 'react';
import { complianceApi, type ComplianceCategory, type ComplianceFindings } from '../../../api/advanced';
import { Button, ErrorText, Field, Spinner } from '../../../components/ui';
import { plural } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';

const categories: { id: ComplianceCategory; label: string }[] = [
  { id: 'gdpr', label: 'GDPR (personal data)' },
  { id: 'hipaa', label: 'HIPAA (health data)' },
  { id: 'pci', label: 'PCI (payment cards)' },
  { id: 'pii', label: 'PII (report only)' },
];

export function Compliance({ repo }: { repo: string }) {
  const { busy, error, run } = useAction();
  const [category, setCategory] = useState<ComplianceCategory>('gdpr');
  const [findings, setFindings] = useState<ComplianceFindings | null>(null);
  const [csv, setCsv] = useState<string | null>(null);
  const [outPath, setOutPath] = useState('');
  const [written, setWritten] = useState<string | null>(null);
  const clear = () => {
    setFindings(null);
    setCsv(null);
    setWritten(null);
  };
  return (
    <section aria-label="Compliance">
      <h3 className="settings-h3">Compliance</h3>
      <div className="settings-row">
        <Field label="Category">
          <select className="qm-input" aria-label="Category" value={category} onChange={(e) => (clear(), setCategory(e.target.value as ComplianceCategory))}>
            {categories.map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </select>
        </Field>
        {category !== 'pii' && (
          <Button disabled={busy} onClick={() => void run(async () => (clear(), setFindings(await complianceApi.scan(category, repo))))}>
            Scan
          </Button>
        )}
        <Button disabled={busy} onClick={() => void run(async () => (clear(), setCsv(await complianceApi.reportCsv(category, repo))))}>
          CSV report
        </Button>
        {busy && <Spinner small label="Scanning" />}
      </div>
      <div className="settings-row">
        <Field label="PDF report file">
          <input className="qm-input mono" aria-label="PDF report file" value={outPath} onChange={(e) => setOutPath(e.target.value)} placeholder="/home/me/report.pdf" />
        </Field>
        <Button
          disabled={busy}
          onClick={() => {
            const p = outPath.trim();
            if (!p.startsWith('/')) return void run(() => Promise.reject('Give the PDF file from the top, such as /home/me/report.pdf.'));
            void run(async () => (clear(), setWritten(await complianceApi.reportPdf(category, repo, p))));
          }}
        >
          Export PDF
        </Button>
      </div>
      {findings && (
        <div className="settings-card" aria-label="Compliance findings">
          <p>
            {plural(findings.findings.length, 'finding')} in {plural(findings.files_scanned, 'file')} scanned.
          </p>
          <ul className="settings-list settings-picklist">
            {findings.findings.map((f, i) => (
              <li key={i} className="settings-list-item">
                <span className="mono settings-grow">
                  {f.file}:{f.line}
                </span>
                <span>{f.kind}</span>
                <span className="mono">{f.snippet}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
      {csv !== null && <textarea className="qm-input mono" readOnly rows={6} aria-label="CSV report" value={csv} />}
      {written && (
        <p role="status" aria-label="PDF written">
          Report written to <span className="mono">{written}</span>.
        </p>
      )}
      <ErrorText error={error} />
    </section>
  );
}
