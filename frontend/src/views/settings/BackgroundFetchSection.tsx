// Background fetch: whether every repository is fetched on a period while the program runs (also
// hidden in the tray), and how often. New upstream commits show as a desktop notification.
import { useState } from 'react';
import { ErrorText, Field, Toggle } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useApp } from '../../state/app';

// Minutes offered; a period set elsewhere (config.toml) is offered as it stands.
const PERIODS = [5, 15, 30, 60];
const DEFAULT_SECS = 15 * 60;

function minutesLabel(secs: number): string {
  if (secs % 60 !== 0) return `every ${secs} seconds`;
  const m = secs / 60;
  return m === 1 ? 'every minute' : `every ${m} minutes`;
}

export function BackgroundFetchSection() {
  const { config, saveConfig } = useApp();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!config) return null;

  const on = config.auto_fetch && config.auto_fetch_interval_secs > 0;
  const secs = config.auto_fetch_interval_secs > 0 ? config.auto_fetch_interval_secs : DEFAULT_SECS;
  const choices = PERIODS.map((m) => m * 60);
  if (!choices.includes(secs)) choices.push(secs);
  choices.sort((a, b) => a - b);

  const save = (auto_fetch: boolean, auto_fetch_interval_secs: number) => {
    setBusy(true);
    setError(null);
    saveConfig({ ...config, auto_fetch, auto_fetch_interval_secs })
      .catch((e) => setError(`${errorText(e)} The setting was not saved; try again.`))
      .finally(() => setBusy(false));
  };

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Background fetch</h2>
      <div className="settings-row">
        <Toggle
          label="Fetch in the background"
          checked={on}
          disabled={busy}
          onChange={(next) => save(next, secs)}
        />
        <span>
          {on
            ? `Every repository is fetched ${minutesLabel(secs)}; new upstream commits show as a notification.`
            : 'Off: repositories are fetched only when you ask.'}
        </span>
      </div>
      {on && (
        <Field label="How often" hint="Nothing is fetched in offline mode.">
          <select
            value={secs}
            disabled={busy}
            onChange={(e) => save(true, Number(e.target.value))}
          >
            {choices.map((c) => (
              <option key={c} value={c}>
                {minutesLabel(c)}
              </option>
            ))}
          </select>
        </Field>
      )}
      <ErrorText error={error} />
    </div>
  );
}
