// A family's providers with the user's on/off switch each, and whether its setting is there.
import { useState } from 'react';
import type { IntegrationSettings, ProviderDescriptor } from '../../api/integrationProviders';
import { Badge, ErrorText, Field, Spinner, Toggle } from '../../components/ui';
import type { AsyncState } from '../../lib/useAsync';
import { errorText } from '../../lib/format';

export function ProviderSwitches({
  providers,
  setEnabled,
  settingHint,
}: {
  providers: AsyncState<ProviderDescriptor[]>;
  setEnabled: (id: string, on: boolean) => Promise<IntegrationSettings>;
  settingHint: (id: string) => string | null;
}) {
  const [error, setError] = useState<string | null>(null);
  if (providers.error) return <ErrorText error={providers.error} />;
  if (!providers.data) return <Spinner label="Reading the providers" />;
  return (
    <>
      <ul className="settings-list" aria-label="Providers">
        {providers.data.map((p) => (
          <li key={p.id} className="settings-row">
            <Toggle
              label={p.display}
              checked={p.enabled}
              onChange={(on) => {
                setError(null);
                setEnabled(p.id, on).then(
                  () => providers.set(providers.data!.map((q) => (q.id === p.id ? { ...q, enabled: on } : q))),
                  (e) => setError(errorText(e)),
                );
              }}
            />
            <span>{p.display}</span>
            {p.installed === true && <Badge tone="ok">set up</Badge>}
            {p.installed === false && (
              <Badge tone="warn" title={settingHint(p.id) ?? undefined}>
                not set up
              </Badge>
            )}
          </li>
        ))}
      </ul>
      <ErrorText error={error} />
    </>
  );
}

/** A choice of one provider of a family, listed once the family has been read. */
export function ProviderSelect({
  label,
  providers,
  value,
  onChange,
}: {
  label: string;
  providers: ProviderDescriptor[] | undefined;
  value: string;
  onChange: (id: string) => void;
}) {
  return (
    <Field label={label}>
      <select className="qm-input" value={value} onChange={(e) => onChange(e.target.value)}>
        {(providers ?? []).map((p) => (
          <option key={p.id} value={p.id}>
            {p.display}
          </option>
        ))}
      </select>
    </Field>
  );
}
