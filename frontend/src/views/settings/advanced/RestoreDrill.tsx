// The restore drill: copies some files of a local backup folder into a scratch folder, in their
// layout, to prove the backup reads back; the copies stay there afterwards.
import { useState, type FormEvent } from 'react';
import { restoreDrillApi, type RestoreDrillReport } from '../../../api/advanced';
import { Button, ErrorText, Field } from '../../../components/ui';
import { plural } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { formatBytes } from '../BackupsShared';

export function RestoreDrill() {
  const { busy, error, run } = useAction();
  const [destination, setDestination] = useState('');
  const [restoreTo, setRestoreTo] = useState('');
  const [limit, setLimit] = useState('100');
  const [report, setReport] = useState<RestoreDrillReport | null>(null);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const from = destination.trim();
    const to = restoreTo.trim();
    const n = Number(limit.trim() || '0');
    if (!from.startsWith('/') || !to.startsWith('/')) return void run(() => Promise.reject('Give both folders from the top, such as /media/usb/backups.'));
    if (!Number.isInteger(n) || n < 0) return void run(() => Promise.reject('The number of files is a whole number (0 restores 100).'));
    void run(async () => {
      setReport(null);
      setReport(await restoreDrillApi.run(from, to, n));
    });
  };
  return (
    <section aria-label="Restore drill">
      <h3 className="settings-h3">Restore drill</h3>
      <form className="settings-form" onSubmit={submit}>
        <Field label="Backup folder">
          <input className="qm-input mono" aria-label="Backup folder" value={destination} onChange={(e) => setDestination(e.target.value)} />
        </Field>
        <Field label="Restore into" hint="A scratch folder outside the backup; the copies stay there.">
          <input className="qm-input mono" aria-label="Restore into" value={restoreTo} onChange={(e) => setRestoreTo(e.target.value)} />
        </Field>
        <Field label="Most files">
          <input className="qm-input" inputMode="numeric" aria-label="Most files" value={limit} onChange={(e) => setLimit(e.target.value)} />
        </Field>
        <div className="settings-row">
          <Button type="submit" busy={busy}>
            Run drill
          </Button>
        </div>
      </form>
      {report && (
        <p role="status" aria-label="Drill result">
          Restored {plural(report.files_restored, 'file')} ({formatBytes(report.bytes_restored)}) in {report.elapsed_ms} ms.
        </p>
      )}
      <ErrorText error={error} />
    </section>
  );
}
