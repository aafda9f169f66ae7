import { useState } from 'react';
import { ErrorText, Field } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useApp } from '../../state/app';
import { AccountProfiles } from './AccountProfiles';
import { CustomThemes } from './CustomThemes';

const themes = [
  { id: 'dark', label: 'Dark' },
  { id: 'light', label: 'Light' },
];

export function AppearanceSection() {
  const { config, saveConfig } = useApp();
  const [error, setError] = useState<string | null>(null);
  if (!config) return <p className="settings-muted">Loading settings…</p>;
  const current = themes.some((t) => t.id === config.theme) ? config.theme : 'dark';
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Appearance</h2>
      <Field label="Theme">
        <select
          value={current}
          onChange={(e) => {
            setError(null);
            saveConfig({ ...config, theme: e.target.value }).catch((err) => setError(errorText(err)));
          }}
        >
          {themes.map((t) => (
            <option key={t.id} value={t.id}>
              {t.label}
            </option>
          ))}
        </select>
      </Field>
      <ErrorText error={error} />
      <CustomThemes />
      <AccountProfiles />
    </div>
  );
}
