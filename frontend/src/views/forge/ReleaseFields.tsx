// The fields every new-release form has: tag, title, where the tag is made from, notes and the
// two flags. The forms differ in what they send and attach.
import { Field } from '../../components/ui';

export interface ReleaseDraft {
  tag: string;
  name: string;
  body: string;
  target: string;
  draft: boolean;
  prerelease: boolean;
}

export const emptyReleaseDraft: ReleaseDraft = { tag: '', name: '', body: '', target: '', draft: false, prerelease: false };

export function ReleaseFields({ value, onChange, flagsNote }: { value: ReleaseDraft; onChange: (next: ReleaseDraft) => void; flagsNote: string }) {
  const set = <K extends keyof ReleaseDraft>(key: K, v: ReleaseDraft[K]) => onChange({ ...value, [key]: v });
  return (
    <>
      <div className="forge-row">
        <Field label="Tag">
          <input value={value.tag} onChange={(e) => set('tag', e.target.value)} placeholder="v1.0.0" autoFocus />
        </Field>
        <Field label="Title (optional)">
          <input value={value.name} onChange={(e) => set('name', e.target.value)} />
        </Field>
        <Field label="Made from (optional)" hint="Branch or commit, for a tag that does not exist yet.">
          <input value={value.target} onChange={(e) => set('target', e.target.value)} placeholder="main" />
        </Field>
      </div>
      <Field label="Release notes (optional)">
        <textarea rows={4} value={value.body} onChange={(e) => set('body', e.target.value)} />
      </Field>
      <div className="forge-row">
        <label className="forge-check">
          <input type="checkbox" checked={value.draft} onChange={(e) => set('draft', e.target.checked)} /> Draft
        </label>
        <label className="forge-check">
          <input type="checkbox" checked={value.prerelease} onChange={(e) => set('prerelease', e.target.checked)} /> Pre-release
        </label>
        <span className="forge-muted">{flagsNote}</span>
      </div>
    </>
  );
}
