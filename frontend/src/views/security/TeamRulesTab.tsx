// The team-wide push rules: each picks repositories by a text in their path and can refuse
// force-pushes, ask for review through pull requests or ask for a clean secret scan. The rules
// are edited here as a list and saved as a whole; below, the pushes they refused lately.
import { useEffect, useState } from 'react';
import { enforcementApi } from '../../api/commands';
import type { EnforcePolicy, EnforceSet, SecurityAuditEntry } from '../../api/types';
import { Button, EmptyState, ErrorText, Field, Spinner, Toggle } from '../../components/ui';
import { useAsync } from '../../lib/useAsync';
import { useAction } from './shared';

const violationLimit = 50;

/** A rule's name in the list and in refusals: its label, else its pattern as written. */
export const ruleName = (r: EnforcePolicy) => r.label || r.repo_pattern;

/** Names separated by commas, each once. */
export function namesOf(text: string): string[] {
  return [...new Set(text.split(',').map((n) => n.trim()).filter((n) => n !== ''))];
}

interface Form {
  repo_pattern: string;
  label: string;
  forbid_force_push: boolean;
  require_pr_review: boolean;
  reviewers: string;
  require_scan: boolean;
}

const blank: Form = { repo_pattern: '', label: '', forbid_force_push: false, require_pr_review: false, reviewers: '', require_scan: false };

const formOf = (r: EnforcePolicy): Form => ({
  repo_pattern: r.repo_pattern,
  label: r.label,
  forbid_force_push: r.forbid_force_push,
  require_pr_review: r.require_pr_review,
  reviewers: r.required_reviewers.join(', '),
  require_scan: r.require_scan,
});

const ruleOf = (f: Form): EnforcePolicy => ({
  repo_pattern: f.repo_pattern.trim(),
  require_scan: f.require_scan,
  require_pr_review: f.require_pr_review,
  required_reviewers: namesOf(f.reviewers),
  forbid_force_push: f.forbid_force_push,
  label: f.label.trim(),
});

/** What a rule does, in words. */
function demands(r: EnforcePolicy): string {
  const parts: string[] = [];
  if (r.forbid_force_push) parts.push('no force-pushes');
  if (r.require_pr_review)
    parts.push(r.required_reviewers.length ? `review by pull request (${r.required_reviewers.join(', ')})` : 'review by pull request');
  if (r.require_scan) parts.push('a clean secret scan');
  return parts.length ? parts.join(' · ') : 'nothing yet';
}

export default function TeamRulesTab() {
  const stored = useAsync(() => enforcementApi.load(), []);
  const [rules, setRules] = useState<EnforcePolicy[] | null>(null);
  // Which rule the form edits: its place in the list, or 'new'.
  const [editing, setEditing] = useState<number | 'new' | null>(null);
  const [form, setForm] = useState<Form>(blank);
  const [formError, setFormError] = useState<string | null>(null);
  const save = useAction<EnforceSet>();
  const [saved, setSaved] = useState(false);
  useEffect(() => {
    if (stored.data) setRules(stored.data.rules);
  }, [stored.data]);

  // A file that cannot be read answers an error: the list starts empty and a save replaces it.
  const damaged = stored.error !== null && stored.data === undefined;
  const list = rules ?? (damaged ? [] : null);
  const dirty = list !== null && JSON.stringify(list) !== JSON.stringify(stored.data?.rules ?? []);

  const open = (at: number | 'new') => {
    setEditing(at);
    setForm(at === 'new' ? blank : formOf(list![at]));
    setFormError(null);
  };
  const put = () => {
    if (!list || editing === null) return;
    if (form.repo_pattern.trim() === '') {
      setFormError('Give a text that the repositories\u2019 paths contain, or * for every repository.');
      return;
    }
    const rule = ruleOf(form);
    setRules(editing === 'new' ? [...list, rule] : list.map((r, i) => (i === editing ? rule : r)));
    setEditing(null);
    setSaved(false);
  };
  const remove = (at: number) => {
    if (!list) return;
    setRules(list.filter((_, i) => i !== at));
    if (editing !== null) setEditing(null);
    setSaved(false);
  };
  const submit = async () => {
    if (!list) return;
    const next = await save.run(() => enforcementApi.save({ rules: list }));
    if (next) {
      stored.set(next);
      setSaved(true);
    }
  };

  return (
    <>
      <div className="security-section" aria-label="Team rules">
        <h2>Team rules {save.busy && <Spinner small label="Saving" />}</h2>
        <p className="security-muted">
          Every push is checked against these rules after the repository's own rules let it through. A rule applies to
          each repository whose path contains its text, in any case; * applies to all.
        </p>
        {damaged && (
          <div className="security-damaged">
            <ErrorText error={stored.error} />
            <p>Saving rules here replaces the file; its present text is kept beside it as “enforce.toml.invalid”.</p>
          </div>
        )}
        {!damaged && <ErrorText error={stored.error} />}
        {stored.loading && list === null && <Spinner label="Reading the team rules" />}
        {list && list.length === 0 && editing === null && (
          <EmptyState title="No team rules">
            <p>Add a rule to refuse force-pushes, ask for review or ask for a clean secret scan in the repositories it picks.</p>
          </EmptyState>
        )}
        {list && list.length > 0 && (
          <ul className="security-list" aria-label="Rules">
            {list.map((r, i) => (
              <li key={i}>
                <div className="security-list-main">
                  <strong>{ruleName(r)}</strong>
                  <span className="security-muted">
                    paths containing <span className="security-mono">{r.repo_pattern}</span>: {demands(r)}
                  </span>
                </div>
                <Button small onClick={() => open(i)} disabled={save.busy}>
                  Edit
                </Button>
                <Button small variant="danger" onClick={() => remove(i)} disabled={save.busy} aria-label={`Remove ${ruleName(r)}`}>
                  Remove
                </Button>
              </li>
            ))}
          </ul>
        )}
        {editing !== null && (
          <form
            className="security-rule-form"
            aria-label={editing === 'new' ? 'New rule' : 'Edit rule'}
            onSubmit={(e) => {
              e.preventDefault();
              put();
            }}
          >
            <div className="security-tools">
              <Field label="Repositories whose path contains" hint="* for every repository">
                <input value={form.repo_pattern} onChange={(e) => setForm({ ...form, repo_pattern: e.target.value })} placeholder="acme" />
              </Field>
              <Field label="Name (optional)" hint="Shown in refusals instead of the text">
                <input value={form.label} onChange={(e) => setForm({ ...form, label: e.target.value })} placeholder="Payments team" />
              </Field>
            </div>
            <div className="security-switches">
              <label style={{ display: 'contents' }}>
                <Toggle checked={form.forbid_force_push} onChange={(v) => setForm({ ...form, forbid_force_push: v })} label="Refuse force-pushes" />
                <span>Refuse force-pushes</span>
              </label>
              <label style={{ display: 'contents' }}>
                <Toggle
                  checked={form.require_pr_review}
                  onChange={(v) => setForm({ ...form, require_pr_review: v })}
                  label="Require review through pull requests"
                />
                <span>Require review through pull requests (refuses direct pushes and merges)</span>
              </label>
              <label style={{ display: 'contents' }}>
                <Toggle checked={form.require_scan} onChange={(v) => setForm({ ...form, require_scan: v })} label="Require a clean secret scan" />
                <span>Require a clean secret scan of what is pushed</span>
              </label>
            </div>
            <Field label="Reviewers" hint="Separate the names with commas; they are named when a push is refused for review">
              <input value={form.reviewers} onChange={(e) => setForm({ ...form, reviewers: e.target.value })} placeholder="ann, bob" />
            </Field>
            <ErrorText error={formError} />
            <div className="security-tools">
              <Button small type="submit" variant="primary">
                {editing === 'new' ? 'Add to the list' : 'Change the rule'}
              </Button>
              <Button small type="button" onClick={() => setEditing(null)}>
                Cancel
              </Button>
            </div>
          </form>
        )}
        {list && (
          <div className="security-tools">
            {editing === null && (
              <Button small onClick={() => open('new')} disabled={save.busy}>
                Add a rule
              </Button>
            )}
            <Button small variant="primary" onClick={() => void submit()} busy={save.busy} disabled={!dirty && !damaged}>
              Save the rules
            </Button>
            {dirty && !damaged && (
              <Button small onClick={() => stored.data && setRules(stored.data.rules)} disabled={save.busy}>
                Undo changes
              </Button>
            )}
            {dirty && <span className="security-muted">Not saved yet.</span>}
          </div>
        )}
        <ErrorText error={save.error} />
        {saved && !dirty && <p role="status">Saved.</p>}
      </div>
      <Violations />
    </>
  );
}

function reasonsOf(e: SecurityAuditEntry): string {
  const d = e.detail as { reasons?: unknown } | null;
  return Array.isArray(d?.reasons) ? d!.reasons.map(String).join('; ') : '';
}

function Violations() {
  const list = useAsync(() => enforcementApi.violations(violationLimit), []);
  return (
    <div className="security-section" aria-label="Refused pushes">
      <h2>Pushes the team rules refused</h2>
      <ErrorText error={list.error} />
      {list.loading && !list.data && <Spinner label="Reading the audit trail" />}
      {list.data && list.data.length === 0 && <p className="security-muted">No push has been refused by a team rule.</p>}
      {list.data && list.data.length > 0 && (
        <table className="security-table" aria-label="Refused pushes">
          <thead>
            <tr>
              <th>When</th>
              <th>Repository</th>
              <th>Attempt</th>
              <th>Why</th>
            </tr>
          </thead>
          <tbody>
            {list.data.map((e, i) => (
              <tr key={`${e.ts}-${i}`}>
                <td>{new Date(e.ts).toLocaleString()}</td>
                <td className="security-mono">{e.repo ?? '—'}</td>
                <td>{e.action === 'ForcePush' ? 'force-push' : e.action.toLowerCase()}</td>
                <td>{reasonsOf(e)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="security-tools">
        <Button small onClick={() => void list.reload()} busy={list.loading}>
          Refresh
        </Button>
        {list.data && list.data.length >= violationLimit && <span className="security-muted">The newest {violationLimit} are shown.</span>}
      </div>
    </div>
  );
}
