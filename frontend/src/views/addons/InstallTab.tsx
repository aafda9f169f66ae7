// Installing a package file: the file is checked first and what it is (manifest, trust, files,
// the capabilities it will ask for) is shown before anything is installed. Unsigned developer
// packages install only while developer mode is on, which the user turns on for a stated number
// of minutes after confirming the risk, and which counts down to its end.
import { useEffect, useState } from 'react';
import { addonsApi } from '../../api/addons';
import type { DeveloperModeStatus, PackageValidationReport } from '../../api/addons';
import { Badge, Button, ErrorText, Field, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import type { AsyncState } from '../../lib/useAsync';
import { capabilityText } from './capabilities';
import { PackagePathField } from './InstalledTab';
import '../settings/settings.css';

export function InstallTab({ policy, onInstalled }: { policy: AsyncState<DeveloperModeStatus>; onInstalled: () => void }) {
  const [path, setPath] = useState('');
  const [report, setReport] = useState<PackageValidationReport | null>(null);
  const action = useAction();
  const unsignedBlocked = report?.trust === 'developerUnsigned' && !policy.data?.enabled;
  return (
    <div className="addons-install">
      <section className="settings-card" aria-label="Package to install">
        <h2 className="settings-h3">Package file</h2>
        <PackagePathField
          value={path}
          onChange={(p) => {
            setPath(p);
            setReport(null);
          }}
        />
        <div className="settings-row">
          <Button
            small
            busy={action.busy && !report}
            disabled={!path.trim()}
            onClick={() => void action.run(async () => setReport(await addonsApi.validate(path.trim())))}
          >
            Check package
          </Button>
        </div>
        {report && <PackageReport report={report} />}
        {report && (
          <div className="settings-row">
            <Button
              variant="primary"
              busy={action.busy}
              disabled={unsignedBlocked}
              onClick={() =>
                void action.run(async () => {
                  await addonsApi.install(path.trim());
                  setPath('');
                  setReport(null);
                  onInstalled();
                })
              }
            >
              Install {report.manifest.name}
            </Button>
            {unsignedBlocked && <span className="settings-muted">Turn on developer mode to install an unsigned package.</span>}
          </div>
        )}
        <ErrorText error={action.error} />
      </section>
      <DeveloperMode policy={policy} />
    </div>
  );
}

function PackageReport({ report }: { report: PackageValidationReport }) {
  const m = report.manifest;
  return (
    <div className="addons-report" aria-label="Package report">
      <dl className="settings-facts">
        <dt>Add-on</dt>
        <dd>
          <strong>{m.name}</strong> {m.version} <span className="settings-muted">({m.id})</span>
        </dd>
        <dt>Publisher</dt>
        <dd>{m.publisherId}</dd>
        <dt>Trust</dt>
        <dd>
          {report.trust === 'signed' ? (
            <>
              <Badge tone="ok">signed</Badge> by key {report.signerKeyId}
            </>
          ) : (
            <Badge tone="warn">unsigned developer package</Badge>
          )}
        </dd>
        <dt>Contents</dt>
        <dd>
          {report.fileCount} file(s), {report.totalUncompressedBytes} bytes
        </dd>
        <dt>Digest</dt>
        <dd className="addons-digest">{report.packageDigest}</dd>
      </dl>
      <p>{m.description}</p>
      <h3 className="addons-h4">Capabilities it will ask for</h3>
      {m.capabilities.length === 0 ? (
        <p className="settings-muted">None.</p>
      ) : (
        <ul className="addons-capabilities" aria-label="Capabilities asked for">
          {m.capabilities.map((c) => (
            <li key={c.id}>
              {capabilityText(c.id)} <code>{c.id}</code> {c.required && <Badge tone="warn">required</Badge>}
              {c.scopes.length > 0 && <div className="settings-muted addons-scopes">Limited to: {c.scopes.join(', ')}</div>}
            </li>
          ))}
        </ul>
      )}
      <p className="settings-muted">Nothing is approved when it is installed: you choose after installing.</p>
    </div>
  );
}

/** mm:ss left until `until`, or null once it has passed. */
export function remaining(until: string, now: number): string | null {
  const left = Math.floor((Date.parse(until) - now) / 1000);
  if (Number.isNaN(left) || left <= 0) return null;
  return `${Math.floor(left / 60)}:${String(left % 60).padStart(2, '0')}`;
}

function DeveloperMode({ policy }: { policy: AsyncState<DeveloperModeStatus> }) {
  const [minutes, setMinutes] = useState('15');
  const [acknowledged, setAcknowledged] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const action = useAction();
  const status = policy.data;
  const expires = status?.enabled ? status.confirmationExpiresAt : null;
  useEffect(() => {
    if (!expires) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [expires]);
  const left = expires ? remaining(expires, now) : null;
  // Once the time is up the host has ended it; read the policy again.
  useEffect(() => {
    if (expires && left === null) void policy.reload();
  }, [expires, left, policy]);
  const set = (work: () => Promise<DeveloperModeStatus>) =>
    void action.run(async () => {
      policy.set(await work());
      setAcknowledged(false);
    });
  return (
    <section className="settings-card" aria-label="Developer mode">
      <h2 className="settings-h3">Developer mode</h2>
      {!status && !policy.error && <Spinner label="Reading developer mode" />}
      <ErrorText error={policy.error} />
      {status?.enabled && (
        <>
          <p role="status">
            <Badge tone="warn">On</Badge> unsigned packages can be installed and run
            {left ? <> for another <strong className="addons-countdown">{left}</strong></> : null}.
          </p>
          {status.unsignedAddonActive && <p className="settings-muted">An unsigned add-on is turned on.</p>}
          <Button small disabled={action.busy} onClick={() => set(() => addonsApi.disableDeveloperMode())}>
            Turn off developer mode
          </Button>
        </>
      )}
      {status && !status.enabled && (
        <>
          <p className="settings-muted">
            Off: only signed packages install. Developer mode lets unsigned packages install and run for a limited time; their code is not
            checked by anyone.
          </p>
          <div className="settings-row">
            <Field label="Minutes (1 to 60)">
              <input
                type="number"
                min={1}
                max={60}
                value={minutes}
                onChange={(e) => setMinutes(e.target.value)}
                aria-label="Developer mode minutes"
              />
            </Field>
          </div>
          <label className="addons-risk">
            <input type="checkbox" checked={acknowledged} onChange={(e) => setAcknowledged(e.target.checked)} /> I understand that an
            unsigned add-on can read and change what I approve it for, and nobody has checked its code.
          </label>
          <div className="settings-row">
            <Button
              small
              variant="danger"
              disabled={!acknowledged || action.busy}
              onClick={() => set(() => addonsApi.enableDeveloperMode(Number(minutes), acknowledged))}
            >
              Turn on developer mode
            </Button>
          </div>
        </>
      )}
      <ErrorText error={action.error} />
    </section>
  );
}
