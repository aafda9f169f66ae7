// Before a release: the work-in-progress markers (TODO, FIXME, XXX, WIP, DO NOT MERGE) left in
// the repository's source files, by file and line, with the summary to copy into a release
// checklist. A plain scan of the files: no AI provider is asked.
import { useEffect, useRef, useState } from 'react';
import { api } from '../../api/commands';
import type { ReleaseBlockersReport } from '../../api/types';
import { Badge, Button, ErrorText } from '../../components/ui';
import { plural } from '../../lib/format';
import { CopyButton } from '../../components/CopyButton';
import '../changes/changes.css';

/** The scan keeps at most this many markers. */
const SCAN_LIMIT = 500;

export function ReleaseBlockersPanel({ repoPath }: { repoPath: string }) {
  const [report, setReport] = useState<ReleaseBlockersReport | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const shown = useRef(repoPath);
  shown.current = repoPath;

  useEffect(() => {
    setReport(null);
    setError(null);
  }, [repoPath]);

  const scan = async () => {
    const asked = repoPath;
    setBusy(true);
    setError(null);
    try {
      const r = await api.aiReleaseBlockers(asked);
      // An answer for a repository no longer shown is dropped.
      if (shown.current === asked) setReport(r);
    } catch (e) {
      if (shown.current === asked) setError(e);
    } finally {
      setBusy(false);
    }
  };

  const kinds = new Map<string, number>();
  for (const b of report?.blockers ?? []) kinds.set(b.kind, (kinds.get(b.kind) ?? 0) + 1);

  return (
    <section className="rf-release-blockers" aria-label="Release blockers">
      <div className="rf-toolbar">
        <strong>Before a release</strong>
        <Button small busy={busy} onClick={() => void scan()} title="Find TODO, FIXME, XXX, WIP and DO NOT MERGE markers in the source files">
          {report ? 'Scan again' : 'Scan for unfinished work'}
        </Button>
      </div>
      <ErrorText error={error} />
      {report && report.blockers.length === 0 && (
        <p className="qm-ai-assist-note" role="status">
          No work-in-progress markers found.
        </p>
      )}
      {report && report.blockers.length > 0 && (
        <>
          <p role="status">
            {`${plural(report.blockers.length, 'marker')} found`}
            {report.blockers.length >= SCAN_LIMIT && ' (the scan stops there; more may be left)'}:{' '}
            {[...kinds].map(([k, n]) => (
              <Badge key={k} tone={k === 'DO_NOT_MERGE' || k === 'DONOTMERGE' || k === 'FIXME' ? 'danger' : 'warn'}>
                {`${k} ${n}`}
              </Badge>
            ))}
          </p>
          <ul className="rf-list rf-blocker-list" aria-label="Markers">
            {report.blockers.map((b, i) => (
              <li key={i} className="rf-row">
                <Badge tone="neutral">{b.kind}</Badge>{' '}
                <code className="rf-mono">{`${b.file}:${b.line}`}</code> {b.text}
              </li>
            ))}
          </ul>
          <CopyButton text={report.summary_markdown} label="Copy summary" />
        </>
      )}
    </section>
  );
}
