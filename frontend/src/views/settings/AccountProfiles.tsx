// Account profiles: the appearance and regional preferences kept for each account, listed,
// set whole and removed.
import { useState, type FormEvent } from 'react';
import { profilesApi, type AccountProfile } from '../../api/access';
import { Button, ErrorText, Field, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';

const textFields = [
  ['theme', 'Theme'],
  ['density', 'Density'],
  ['color_blind_palette', 'Colour-blind palette'],
  ['layout_preset', 'Layout preset'],
  ['locale', 'Locale'],
  ['timezone', 'Time zone'],
] as const;

type Draft = Record<string, string>;

export function AccountProfiles() {
  const list = useAsync(() => profilesApi.list(), []);
  const [draft, setDraft] = useState<Draft>({});
  const { busy, error, run } = useAction();
  const text = (k: string) => (draft[k] ?? '').trim() || null;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const scale = (draft.font_scale ?? '').trim();
    void run(async () => {
      const profile: AccountProfile = {
        account_id: draft.account_id ?? '',
        theme: text('theme'),
        density: text('density'),
        font_scale: scale ? Number(scale) : null,
        color_blind_palette: text('color_blind_palette'),
        layout_preset: text('layout_preset'),
        locale: text('locale'),
        timezone: text('timezone'),
      };
      await profilesApi.set(profile);
      await list.reload();
    });
  };

  const profiles = list.data ? Object.values(list.data.profiles) : null;
  return (
    <>
      <h2 className="settings-h2">Account profiles</h2>
      {!profiles ? (
        list.error ? <ErrorText error={list.error} /> : <Spinner />
      ) : profiles.length === 0 ? (
        <p className="settings-muted">No account profiles yet.</p>
      ) : (
        <ul className="settings-list" aria-label="Account profiles">
          {profiles.map((p) => (
            <li key={p.account_id} className="settings-list-item">
              <strong>{p.account_id}</strong>
              <span className="settings-muted">
                {[p.theme, p.density, p.font_scale !== null ? `${p.font_scale}%` : null, p.color_blind_palette, p.layout_preset, p.locale, p.timezone]
                  .filter((v) => v !== null && v !== '')
                  .join(' · ') || 'no preferences'}
              </span>
              <Button
                small
                disabled={busy}
                onClick={() => void run(async () => (await profilesApi.remove(p.account_id), await list.reload()))}
              >
                Remove
              </Button>
              <Button
                small
                variant="ghost"
                onClick={() =>
                  setDraft({
                    account_id: p.account_id,
                    font_scale: p.font_scale === null ? '' : String(p.font_scale),
                    ...Object.fromEntries(textFields.map(([k]) => [k, p[k] ?? ''])),
                  })
                }
              >
                Edit
              </Button>
            </li>
          ))}
        </ul>
      )}
      <form aria-label="Set an account profile" className="settings-row settings-wrap" onSubmit={submit}>
        <Field label="Account">
          <input
            aria-label="Account"
            value={draft.account_id ?? ''}
            onChange={(e) => setDraft({ ...draft, account_id: e.target.value })}
          />
        </Field>
        {textFields.map(([k, label]) => (
          <Field key={k} label={label}>
            <input aria-label={label} value={draft[k] ?? ''} onChange={(e) => setDraft({ ...draft, [k]: e.target.value })} />
          </Field>
        ))}
        <Field label="Font scale">
          <input
            aria-label="Font scale"
            inputMode="numeric"
            value={draft.font_scale ?? ''}
            onChange={(e) => setDraft({ ...draft, font_scale: e.target.value })}
          />
        </Field>
        <Button type="submit" disabled={busy}>
          Save profile
        </Button>
      </form>
      <ErrorText error={error} />
    </>
  );
}
