// Settings → Integrations → Issue trackers: for GitHub, GitLab and Linear, the project, the API's
// base address and the access token (kept in the desktop keyring, never shown back), whether the
// tracker is configured, one page of the project's issues filtered by state, assignee and text,
// and a comment posted on one of them. While the vault is locked the settings read empty and the
// trackers say "locked", with the token to enter again to unlock it.
import { useState } from 'react';
import {
  integrationsApi,
  trackers,
  type IssueTrackerStatus,
  type TrackerId,
  type TrackerInfo,
  type TrackerIssue,
  type TrackerIssueRef,
} from '../../api/integrations';
import { Badge, Button, ErrorText, Field, Spinner } from '../../components/ui';
import { StoredBadge, thenRecheck, useVaultLock, VaultLockNotice, type VaultLock } from '../../components/VaultLock';
import { plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { WebLink } from '../forge/tools/toolShared';
import { FormOutcome, SecretField } from './shared';
import '../settings/settings.css';
import './integrations.css';

type Statuses = Record<TrackerId, IssueTrackerStatus>;

/** Every tracker's settings at once. */
export function loadTrackerStatuses(): Promise<Statuses> {
  return Promise.all(trackers.map((t) => integrationsApi.trackerStatus(t.id))).then(
    (all) => Object.fromEntries(trackers.map((t, i) => [t.id, all[i]])) as Statuses,
  );
}

export default function TrackersSection() {
  const statuses = useAsync(loadTrackerStatuses, []);
  // Reading the settings is what locks an idle vault: its state is read after them.
  const vault = useVaultLock([statuses.data]);
  const [chosen, setChosen] = useState<TrackerId>(trackers[0].id);
  const tracker = trackers.find((t) => t.id === chosen) ?? trackers[0];
  return (
    <div className="settings-section" aria-labelledby="integrations-trackers-title">
      <h2 id="integrations-trackers-title" className="settings-h2">
        Issue trackers
      </h2>
      <ErrorText error={statuses.error} />
      <div className="int-trackers" role="group" aria-label="Trackers">
        {trackers.map((t) => (
          <button
            key={t.id}
            id={`int-tracker-${t.id}`}
            type="button"
            className="int-tracker"
            aria-pressed={t.id === chosen}
            onClick={() => setChosen(t.id)}
          >
            <span className="settings-grow">{t.name}</span>
            {statuses.data && <StoredBadge stored={statuses.data[t.id].configured} vault={vault} />}
          </button>
        ))}
      </div>
      {!statuses.data && !statuses.error && <Spinner label="Reading the tracker settings" />}
      {statuses.data && (
        <TrackerPanel key={tracker.id} tracker={tracker} status={statuses.data[tracker.id]} vault={vault} onChanged={statuses.reload} />
      )}
    </div>
  );
}

function TrackerPanel({
  tracker,
  status,
  vault,
  onChanged,
}: {
  tracker: TrackerInfo;
  status: IssueTrackerStatus;
  vault: VaultLock;
  onChanged: () => Promise<void>;
}) {
  const [project, setProject] = useState(status.project ?? '');
  const [baseUrl, setBaseUrl] = useState(status.base_url ?? '');
  const [token, setToken] = useState('');
  const [note, setNote] = useState<string | null>(null);
  const act = useAction();
  // A locked keyring shows the settings empty; they fill in once it answers them. Taken while
  // rendering, and only when the stored values change: an effect would also run after the first
  // paint and could wipe what the user began typing in between.
  const [shown, setShown] = useState({ project: status.project, base_url: status.base_url });
  if (shown.project !== status.project || shown.base_url !== status.base_url) {
    setShown({ project: status.project, base_url: status.base_url });
    setProject(status.project ?? '');
    setBaseUrl(status.base_url ?? '');
  }
  return (
    <>
      <VaultLockNotice
        vault={vault}
        secrets={status.configured ? [{ label: tracker.token, store: (token) => integrationsApi.trackerSetToken(tracker.id, token) }] : []}
        onUnlocked={onChanged}
      />
      <form
        className="settings-form settings-card"
        aria-label={`${tracker.name} settings`}
        onSubmit={(e) => {
          e.preventDefault();
          setNote(null);
          void act.run(async () => {
            const typed = token.trim() !== '';
            const after = await integrationsApi.trackerSetConfig(tracker.id, project.trim() || null, baseUrl.trim() || null);
            // A token goes only to the address it was saved for: a new address forgets it.
            const forgotten = status.configured && !after.configured && !typed;
            if (typed) {
              await integrationsApi.trackerSetToken(tracker.id, token);
              setToken('');
            }
            await onChanged();
            setNote(
              forgotten
                ? `Saved the ${tracker.name} settings. The saved token was for the old address, so it was removed: enter it again for the new one.`
                : `Saved the ${tracker.name} settings.`,
            );
          });
        }}
      >
        <h3 className="settings-h3 settings-row">
          {tracker.name} <StoredBadge stored={status.configured} vault={vault} />
        </h3>
        <Field label={tracker.project}>
          <input className="qm-input" value={project} onChange={(e) => setProject(e.target.value)} placeholder={tracker.projectHint} spellCheck={false} />
        </Field>
        <Field label="API base address" hint={`Empty: ${tracker.baseHint}. Only https addresses are taken.`}>
          <input className="qm-input" value={baseUrl} onChange={(e) => setBaseUrl(e.target.value)} placeholder="https://" spellCheck={false} />
        </Field>
        <SecretField label={tracker.token} stored={status.configured} value={token} onChange={setToken} />
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={act.busy}>
            Save
          </Button>
        </div>
        <FormOutcome error={act.error} note={note} />
      </form>
      <IssueList tracker={tracker} vault={vault} />
    </>
  );
}

function IssueList({ tracker, vault }: { tracker: TrackerInfo; vault: VaultLock }) {
  const [state, setState] = useState('');
  const [assignee, setAssignee] = useState('');
  const [text, setText] = useState('');
  const [limit, setLimit] = useState(50);
  const [issues, setIssues] = useState<TrackerIssue[] | null>(null);
  const [commenting, setCommenting] = useState<string | null>(null);
  const act = useAction();
  const given = (v: string) => (v.trim() === '' ? null : v.trim());
  return (
    <div className="settings-form int-issues" aria-label={`${tracker.name} issues`}>
      <form
        className="settings-row int-filters"
        aria-label={`${tracker.name} issue filters`}
        onSubmit={(e) => {
          e.preventDefault();
          setCommenting(null);
          void act.run(async () => {
            setIssues(null);
            setIssues(
              await thenRecheck(vault, () =>
                integrationsApi.listIssues(tracker, {
                  state: tracker.filters.state ? given(state) : null,
                  assignee: tracker.filters.assignee ? given(assignee) : null,
                  text: tracker.filters.text ? given(text) : null,
                  limit,
                }),
              ),
            );
          });
        }}
      >
        <Field label="State">
          <input className="qm-input" value={state} onChange={(e) => setState(e.target.value)} placeholder="any" spellCheck={false} />
        </Field>
        {tracker.filters.assignee && (
          <Field label="Assignee">
            <input className="qm-input" value={assignee} onChange={(e) => setAssignee(e.target.value)} placeholder="anyone" spellCheck={false} />
          </Field>
        )}
        <Field label="Title contains">
          <input className="qm-input" value={text} onChange={(e) => setText(e.target.value)} />
        </Field>
        <Field label="At most">
          <input
            className="qm-input int-limit"
            type="number"
            min={1}
            max={100}
            value={limit}
            onChange={(e) => setLimit(Math.min(100, Math.max(1, Math.trunc(Number(e.target.value)) || 1)))}
          />
        </Field>
        <Button type="submit" busy={act.busy}>
          List issues
        </Button>
      </form>
      <ErrorText error={act.error} />
      {act.busy && <Spinner label={`Asking ${tracker.name} for issues`} />}
      {issues && (
        <p className="settings-muted" role="status">
          {issues.length === 0 ? 'No issues.' : `${plural(issues.length, 'issue')}.`}
        </p>
      )}
      {issues && issues.length > 0 && (
        <ul className="settings-list" aria-label={`${tracker.name} issue list`}>
          {issues.map((issue, i) => (
            <li key={`${issue.id}-${i}`} className="settings-list-item int-issue">
              <div className="settings-row">
                <WebLink url={issue.url}>{issue.key || issue.id || '(no key)'}</WebLink>
                <span className="settings-grow">{issue.title || '(no title)'}</span>
                {issue.state && <Badge>{issue.state}</Badge>}
                {issue.assignee && <span className="settings-muted">{issue.assignee}</span>}
                {issue.labels.map((l) => (
                  <Badge key={l} tone="info">
                    {l}
                  </Badge>
                ))}
                <Button small variant="ghost" onClick={() => setCommenting(commenting === issue.id ? null : issue.id)}>
                  Comment
                </Button>
              </div>
              {commenting === issue.id && <CommentForm tracker={tracker} issue={issue} vault={vault} />}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function CommentForm({ tracker, issue, vault }: { tracker: TrackerInfo; issue: TrackerIssue; vault: VaultLock }) {
  const [body, setBody] = useState('');
  const [posted, setPosted] = useState<TrackerIssueRef | null>(null);
  const act = useAction();
  const label = issue.key || issue.id;
  return (
    <form
      className="settings-form int-comment"
      aria-label={`Comment on ${label}`}
      onSubmit={(e) => {
        e.preventDefault();
        setPosted(null);
        void act.run(async () => {
          setPosted(await thenRecheck(vault, () => integrationsApi.postComment(tracker, issue.id, body)));
          setBody('');
        });
      }}
    >
      <Field label="Comment">
        <textarea className="qm-input" rows={3} value={body} onChange={(e) => setBody(e.target.value)} data-autofocus />
      </Field>
      <div className="settings-row">
        <Button type="submit" variant="primary" busy={act.busy} disabled={body.trim() === ''}>
          Post comment
        </Button>
      </div>
      <ErrorText error={act.error} />
      {posted && (
        <p className="settings-muted" role="status">
          Commented on {label}.{' '}
          {posted.url && <WebLink url={posted.url}>Open the comment</WebLink>}
        </p>
      )}
    </form>
  );
}
