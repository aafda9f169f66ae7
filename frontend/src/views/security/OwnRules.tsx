// The rules of one repository that the push-protection switches do not show: the lock, the
// two-factor check and the repository's own protected branches. A save sends the whole stored
// policy, read again just before, so the switches' values are kept as they are now.
import { useEffect, useState } from 'react';
import { securityApi } from '../../api/commands';
import type { PolicySet, RepoPolicy } from '../../api/types';
import { ErrorText, Field, Spinner, Toggle, Button } from '../../components/ui';
import { useAsync } from '../../lib/useAsync';
import { useAction } from './shared';

/** Branch names as typed: separated by commas or blanks (git allows no blanks in a name), each once. */
export function branchNames(text: string): string[] {
  return [...new Set(text.split(/[\s,]+/).filter((n) => n !== ''))];
}

interface Draft {
  locked: boolean;
  two_fa_destructive: boolean;
  branches: string;
}

const draftOf = (p: RepoPolicy): Draft => ({
  locked: p.locked,
  two_fa_destructive: p.two_fa_destructive,
  branches: p.protected_branches.join(', '),
});

const sameRules = (a: Draft, p: RepoPolicy) =>
  a.locked === p.locked &&
  a.two_fa_destructive === p.two_fa_destructive &&
  branchNames(a.branches).join('\n') === p.protected_branches.join('\n');

export default function OwnRules({
  repo,
  sharedBranches,
  onSaved,
}: {
  repo: string;
  /** The protected branches of every repository without a list of its own. */
  sharedBranches: string[] | undefined;
  onSaved: (set: PolicySet) => void;
}) {
  const stored = useAsync(() => securityApi.policyGetRepo(repo), [repo]);
  const [draft, setDraft] = useState<Draft | null>(null);
  const save = useAction<PolicySet>();
  const [saved, setSaved] = useState(false);
  useEffect(() => {
    if (stored.data) setDraft(draftOf(stored.data));
  }, [stored.data]);

  const change = (next: Partial<Draft>) => {
    setSaved(false);
    setDraft((d) => (d ? { ...d, ...next } : d));
  };
  const submit = async () => {
    if (!draft) return;
    let sent: RepoPolicy | undefined;
    const set = await save.run(async () => {
      const fresh = await securityApi.policyGetRepo(repo);
      sent = { ...fresh, locked: draft.locked, two_fa_destructive: draft.two_fa_destructive, protected_branches: branchNames(draft.branches) };
      return securityApi.policySetRepo(repo, sent);
    });
    if (set && sent) {
      stored.set(sent);
      setSaved(true);
      onSaved(set);
    }
  };
  const dirty = draft !== null && stored.data !== undefined && !sameRules(draft, stored.data);
  const shared = sharedBranches ? sharedBranches.join(', ') || 'none' : '…';

  return (
    <div className="security-section" aria-label="This repository's own rules">
      <h2>This repository's own rules {save.busy && <Spinner small label="Saving" />}</h2>
      <ErrorText error={stored.error} />
      {stored.loading && !draft && <Spinner label="Reading the repository's rules" />}
      {draft && (
        <form
          className="security-own-rules"
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <div className="security-switches">
            <label style={{ display: 'contents' }}>
              <Toggle checked={draft.locked} onChange={(v) => change({ locked: v })} label="Locked: refuse every push and commit" disabled={save.busy} />
              <span>Locked: refuse every push and commit until it is unlocked here</span>
            </label>
            <label style={{ display: 'contents' }}>
              <Toggle
                checked={draft.two_fa_destructive}
                onChange={(v) => change({ two_fa_destructive: v })}
                label="Ask for the two-factor check before force-pushes"
                disabled={save.busy}
              />
              <span>Ask for the two-factor check before force-pushes and before pushes to the shared protected branches</span>
            </label>
          </div>
          <Field
            label="Protected branches of this repository"
            hint={`Separate the names with commas. When empty, the shared list applies: ${shared}.`}
          >
            <input value={draft.branches} onChange={(e) => change({ branches: e.target.value })} placeholder="main, release" />
          </Field>
          <div className="security-tools">
            <Button small type="submit" variant="primary" busy={save.busy} disabled={!dirty}>
              Save the repository's rules
            </Button>
            {dirty && (
              <Button small type="button" onClick={() => stored.data && setDraft(draftOf(stored.data))} disabled={save.busy}>
                Undo changes
              </Button>
            )}
          </div>
        </form>
      )}
      <ErrorText error={save.error} />
      {saved && !dirty && <p role="status">Saved.</p>}
    </div>
  );
}
