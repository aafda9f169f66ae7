// The console's sections for an approved session: the overview of what the capabilities name,
// the audit search with paging, incidents, extension review and the catalog's health, each
// with the actions its records allow. Every service text is shown as text, never as markup.
import { useState } from 'react';
import { staffApi } from '../../api/commands';
import type {
  NativeAdminAuditEvent,
  NativeAdminExtensionSubmissionDetail,
  NativeAdminManagedUser,
  NativeAdminOverview,
  NativeAdminPageResponse,
  NativeAdminSecurityIncident,
} from '../../api/types';
import { Badge, Button, ErrorText, Spinner } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import StaffActionPanel from './StaffActionPanel';

type Tab = 'overview' | 'audit' | 'incidents' | 'extensions' | 'catalog';
const TABS: [Tab, string][] = [
  ['overview', 'Overview'],
  ['audit', 'Audit search'],
  ['incidents', 'Incidents'],
  ['extensions', 'Extension review'],
  ['catalog', 'Catalog health'],
];

export default function StaffSections() {
  const [tab, setTab] = useState<Tab>('overview');
  return (
    <div className="staff-sections">
      <div className="staff-row" role="tablist" aria-label="Staff sections">
        {TABS.map(([id, label]) => (
          <Button key={id} role="tab" aria-selected={tab === id} variant={tab === id ? 'primary' : undefined} onClick={() => setTab(id)}>
            {label}
          </Button>
        ))}
      </div>
      {tab === 'overview' && <Overview />}
      {tab === 'audit' && <AuditSearch />}
      {tab === 'incidents' && <Incidents />}
      {tab === 'extensions' && <Extensions />}
      {tab === 'catalog' && <Catalog />}
    </div>
  );
}

// What the staff member chose to act on.
type Chosen = { title: string; kind: string; fixed: Record<string, string | number> } | null;

// The actions on a user account itself, each on the account's last read version.
function userActions(u: NativeAdminManagedUser) {
  const fixed = { user_id: u.id, resource_version: u.resource_version };
  const one = (kind: string, label: string, title: string) => ({ kind, label, title: `${title} ${u.name}`, fixed });
  return [
    one('update_user_status', 'Change status', 'Change the status of'),
    u.containment ? one('restore_account', 'Restore', 'Restore') : one('contain_account', 'Contain', 'Contain'),
    one('grant_financial_or_permanent_permission', 'Grant permission', 'Grant a permission to'),
  ];
}

function Overview() {
  const view = useAsync(() => staffApi.overview(), []);
  const [chosen, setChosen] = useState<Chosen>(null);
  const o = view.data;
  if (view.loading && !o) return <Spinner label="Reading the console sections" />;
  if (view.error) return <ErrorText error={view.error} />;
  if (!o) return null;
  return (
    <div className="staff-sections" aria-label="Overview">
      {o.system_health && (
        <section className="staff-card" aria-label="System health">
          <h2 className="staff-h2">System health: {o.system_health.status}</h2>
          <ul className="staff-list">
            {o.system_health.checks.map((c) => (
              <li key={c.id}>
                <Badge>{c.status}</Badge> {c.label}: <span className="staff-muted">{c.detail}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
      {o.identity && (
        <section className="staff-card" aria-label="Identity and access">
          <h2 className="staff-h2">Identity and access</h2>
          {o.identity.users.map((u) => (
            <div key={u.id} className="staff-user" aria-label={`User ${u.name}`}>
              <div className="staff-row">
                <span className="staff-strong">{u.name}</span>
                <span className="staff-muted">{u.email}</span>
                <Badge>{u.status}</Badge>
                {u.containment && (
                  <span className="staff-muted">
                    <Badge tone="warn">contained: {u.containment.status}</Badge> {u.containment.public_reason}
                  </span>
                )}
              </div>
              <div className="staff-row" aria-label={`Actions for ${u.name}`}>
                {userActions(u).map((a) => (
                  <Button key={a.kind} onClick={() => setChosen(a)}>
                    {a.label}
                  </Button>
                ))}
              </div>
              <ul className="staff-list" aria-label="Devices">
                {u.devices.map((d) => (
                  <li key={d.id} className="staff-row">
                    <span>{d.name}</span>
                    <Badge tone={d.active ? 'ok' : 'warn'}>{d.active ? 'active' : 'revoked'}</Badge>
                    {d.active && (
                      <Button
                        onClick={() =>
                          setChosen({
                            title: `Revoke device ${d.name}`,
                            kind: 'revoke_device',
                            fixed: { device_id: d.id, resource_version: d.resource_version },
                          })
                        }
                      >
                        Revoke
                      </Button>
                    )}
                  </li>
                ))}
              </ul>
              {u.admin_sessions.length > 0 && (
                <ul className="staff-list" aria-label="Admin sessions">
                  {u.admin_sessions.map((s) => (
                    <li key={s.id} className="staff-row">
                      <code>{s.id}</code>
                      {!s.revoked_at && (
                        <>
                          <Button
                            onClick={() =>
                              setChosen({
                                title: 'Revoke admin session',
                                kind: 'revoke_admin_session',
                                fixed: { session_id: s.id, resource_version: s.resource_version },
                              })
                            }
                          >
                            Revoke
                          </Button>
                          <Button
                            onClick={() =>
                              setChosen({
                                title: `Grant temporary access to session ${s.id}`,
                                kind: 'grant_temporary_permission',
                                fixed: { session_id: s.id, resource_version: s.resource_version },
                              })
                            }
                          >
                            Grant temporary access
                          </Button>
                        </>
                      )}
                    </li>
                  ))}
                </ul>
              )}
            </div>
          ))}
          {o.identity.permission_grants.length > 0 && (
            <>
              <h3 className="staff-h3">Permission grants</h3>
              <ul className="staff-list" aria-label="Permission grants">
                {o.identity.permission_grants.map((g) => (
                  <li key={g.id} className="staff-row">
                    <code>{g.permission}</code>
                    <span>
                      {g.user_name ?? g.user_id}, {g.scope_type} {g.scope_id}
                      {g.expires_at ? `, until ${g.expires_at}` : ''}
                    </span>
                    {g.revoked_at ? (
                      <Badge tone="warn">revoked</Badge>
                    ) : (
                      <Button
                        onClick={() =>
                          setChosen({
                            title: `Revoke ${g.permission} of ${g.user_name ?? g.user_id}`,
                            kind: 'revoke_permission',
                            fixed: { grant_id: g.id, resource_version: g.resource_version },
                          })
                        }
                      >
                        Revoke
                      </Button>
                    )}
                  </li>
                ))}
              </ul>
            </>
          )}
        </section>
      )}
      {chosen && <StaffActionPanel key={chosen.title} {...chosen} onDone={() => void view.reload()} />}
      {o.audit && <AuditList page={o.audit} />}
      {o.security && (
        <section className="staff-card" aria-label="Security">
          <h2 className="staff-h2">Incidents and firewall</h2>
          <IncidentList items={o.security.page.items} />
          <AlertDrill />
          {o.firewall && (
            <p className="staff-muted">
              {o.firewall.stats.active_bans} active bans, {o.firewall.stats.events_24h} events in 24 hours,{' '}
              {o.firewall.stats.enabled_rules} rules enabled.
            </p>
          )}
        </section>
      )}
      {o.extensions && (
        <section className="staff-card" aria-label="Extensions">
          <h2 className="staff-h2">Extensions</h2>
          <ul className="staff-list">
            {o.extensions.page.items.map((s) => (
              <li key={s.id}>
                {s.name} {s.version} <Badge>{s.status}</Badge>
              </li>
            ))}
          </ul>
        </section>
      )}
      {o.commerce && (
        <section className="staff-card" aria-label="Commerce">
          <h2 className="staff-h2">Commerce: {o.commerce.status}</h2>
          <ul className="staff-list">
            {[...o.commerce.orders, ...o.commerce.refunds].map((g, i) => (
              <li key={i}>
                {g.status}: {g.count} ({(g.amount.amount_minor / 100).toFixed(2)} {g.amount.currency})
              </li>
            ))}
          </ul>
        </section>
      )}
      {o.catalog && <CatalogCard health={o.catalog} />}
    </div>
  );
}

function AuditList({ page }: { page: NativeAdminPageResponse<NativeAdminAuditEvent> }) {
  return (
    <section className="staff-card" aria-label="Audit">
      <h2 className="staff-h2">Audit</h2>
      <ul className="staff-list">
        {page.page.items.map((e) => (
          <li key={e.event_id}>
            <code>{e.action}</code> {e.resource_type ?? ''} {e.resource_id ?? ''} <Badge>{e.result}</Badge>{' '}
            <span className="staff-muted">{e.occurred_at}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function AuditSearch() {
  const [query, setQuery] = useState('');
  const [pages, setPages] = useState<NativeAdminPageResponse<NativeAdminAuditEvent>[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const load = async (cursor: string | null) => {
    setBusy(true);
    setError(null);
    try {
      const next = await staffApi.auditSearch(query, cursor);
      setPages(cursor ? [...pages, next] : [next]);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const last = pages[pages.length - 1];
  return (
    <div className="staff-sections">
      <form
        className="staff-row"
        onSubmit={(e) => {
          e.preventDefault();
          void load(null);
        }}
      >
        <input value={query} onChange={(e) => setQuery(e.target.value)} aria-label="Audit search" placeholder="Search" />
        <Button type="submit" busy={busy}>
          Search
        </Button>
      </form>
      {pages.map((p, i) => (
        <AuditList key={i} page={p} />
      ))}
      {last?.page.next_cursor && (
        <Button onClick={() => void load(last.page.next_cursor)} busy={busy}>
          More
        </Button>
      )}
      <ErrorText error={error} />
    </div>
  );
}

function IncidentList({ items }: { items: NativeAdminSecurityIncident[] }) {
  const [chosen, setChosen] = useState<string | null>(null);
  return (
    <ul className="staff-list" aria-label="Incidents">
      {items.map((i) => (
        <li key={i.id}>
          <div className="staff-row">
            <Badge tone="warn">{i.severity}</Badge> {i.event} ({i.occurrence_count}) <Badge>{i.status}</Badge>
            <Button onClick={() => setChosen(chosen === i.id ? null : i.id)}>Transition</Button>
          </div>
          {chosen === i.id && (
            <StaffActionPanel
              title="Transition incident"
              kind="transition_incident"
              fixed={{ incident_id: i.id, resource_version: i.resource_version }}
            />
          )}
        </li>
      ))}
    </ul>
  );
}

// A drill of the security alerting, on the whole system rather than one record.
function AlertDrill() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <div className="staff-row">
        <Button onClick={() => setOpen(!open)}>Run an alert drill</Button>
      </div>
      {open && <StaffActionPanel title="Run an alert drill" kind="run_alert_drill" fixed={{}} />}
    </>
  );
}

function Incidents() {
  const [cursor, setCursor] = useState<string | null>(null);
  const view = useAsync(() => staffApi.incidents(cursor), [cursor]);
  if (view.loading && !view.data) return <Spinner label="Reading incidents" />;
  if (view.error) return <ErrorText error={view.error} />;
  if (!view.data) return null;
  return (
    <section className="staff-card" aria-label="Incidents">
      <IncidentList items={view.data.page.items} />
      <AlertDrill />
      {view.data.page.next_cursor && <Button onClick={() => setCursor(view.data!.page.next_cursor)}>Next page</Button>}
    </section>
  );
}

type Detail = NativeAdminExtensionSubmissionDetail;
// The actions a submission's detail may allow, each on the record it names: the submission, its
// listing or its version.
const REVIEW_ACTIONS: Record<string, { kind: string; title: string; fixed: (d: Detail) => Record<string, string | number> }> = {
  'extension.submission.approve_publish': { kind: 'approve_publish_extension', title: 'Approve and publish', fixed: onSubmission },
  'extension.submission.request_changes': { kind: 'request_extension_changes', title: 'Request changes', fixed: onSubmission },
  'extension.submission.reject': { kind: 'reject_extension_submission', title: 'Reject', fixed: onSubmission },
  'extension.pipeline.retry': { kind: 'retry_extension_pipeline', title: 'Run the pipeline again', fixed: onSubmission },
  'extension.review_exception.grant': {
    kind: 'grant_extension_review_exception',
    title: 'Grant a review exception',
    fixed: onSubmission,
  },
  'extension.version.revoke': {
    kind: 'revoke_extension_version',
    title: 'Revoke this version',
    fixed: (d) => ({ resource_version: d.submission.version_resource_version }),
  },
  'extension.listing.revoke': {
    kind: 'revoke_extension_listing',
    title: 'Revoke the listing',
    fixed: (d) => ({ listing_id: d.submission.listing_id, resource_version: d.submission.listing_resource_version }),
  },
};
function onSubmission(d: Detail) {
  return { submission_id: d.submission.id, resource_version: d.submission.resource_version };
}

function Extensions() {
  const list = useAsync(() => staffApi.extensionSubmissions(null), []);
  const [open, setOpen] = useState<string | null>(null);
  const detail = useAsync(() => (open ? staffApi.extensionSubmission(open) : Promise.resolve(null)), [open]);
  const [chosen, setChosen] = useState<string | null>(null);
  if (list.loading && !list.data) return <Spinner label="Reading submissions" />;
  if (list.error) return <ErrorText error={list.error} />;
  const d = detail.data;
  return (
    <div className="staff-sections">
      <ul className="staff-list" aria-label="Submissions">
        {list.data?.page.items.map((s) => (
          <li key={s.id} className="staff-row">
            {s.name} {s.version} by {s.publisher} <Badge>{s.status}</Badge>
            <Button
              onClick={() => {
                setOpen(s.id);
                setChosen(null);
              }}
            >
              Review
            </Button>
          </li>
        ))}
      </ul>
      {detail.error && <ErrorText error={detail.error} />}
      {d && (
        <section className="staff-card" aria-label="Submission detail">
          <h2 className="staff-h2">
            {d.submission.name} {d.submission.version}
          </h2>
          <p className="staff-muted">
            Source <span className="staff-address">{d.source.url}</span> at {d.source.revision}
          </p>
          <h3 className="staff-h3">Pipeline runs</h3>
          <ul className="staff-list">
            {d.pipeline_runs.map((r) => (
              <li key={r.id}>
                {r.id} <Badge>{r.status}</Badge> gates {r.required_gates.join(', ')}
                <ul className="staff-list" aria-label="Evidence">
                  {r.evidence.map((e) => (
                    <li key={e.gate}>
                      {e.gate}: {e.status} ({e.evidence_type}) {e.summary ?? ''}
                    </li>
                  ))}
                </ul>
              </li>
            ))}
          </ul>
          <h3 className="staff-h3">Exceptions</h3>
          {d.exceptions.length === 0 ? (
            <p className="staff-muted">None.</p>
          ) : (
            <ul className="staff-list" aria-label="Exceptions">
              {d.exceptions.map((x) => (
                <li key={x.id} className="staff-row">
                  <span>
                    {x.code}: {x.justification}
                    {x.expires_at ? ` (until ${x.expires_at})` : ''}
                  </span>
                  {x.revoked_at ? (
                    <Badge tone="warn">revoked</Badge>
                  ) : (
                    d.allowed_actions.includes('extension.review_exception.revoke') && (
                      <Button onClick={() => setChosen(`exception:${x.id}`)}>Revoke</Button>
                    )
                  )}
                </li>
              ))}
            </ul>
          )}
          <div className="staff-row" aria-label="Allowed actions">
            {d.allowed_actions
              .filter((a) => REVIEW_ACTIONS[a])
              .map((a) => (
                <Button key={a} onClick={() => setChosen(a)}>
                  {REVIEW_ACTIONS[a].title}
                </Button>
              ))}
          </div>
          {chosen && REVIEW_ACTIONS[chosen] && (
            <StaffActionPanel
              key={chosen}
              title={REVIEW_ACTIONS[chosen].title}
              kind={REVIEW_ACTIONS[chosen].kind}
              fixed={REVIEW_ACTIONS[chosen].fixed(d)}
              onDone={() => void detail.reload()}
            />
          )}
          {d.exceptions
            .filter((x) => chosen === `exception:${x.id}`)
            .map((x) => (
              <StaffActionPanel
                key={chosen}
                title={`Revoke the exception ${x.code}`}
                kind="revoke_extension_review_exception"
                fixed={{ exception_id: x.id, resource_version: x.resource_version }}
                onDone={() => void detail.reload()}
              />
            ))}
        </section>
      )}
    </div>
  );
}

function CatalogCard({ health }: { health: NonNullable<NativeAdminOverview['catalog']> }) {
  return (
    <section className="staff-card" aria-label="Catalog publication">
      <h2 className="staff-h2">
        Catalog publication <Badge tone={health.status === 'operational' ? 'ok' : 'warn'}>{health.status}</Badge>
      </h2>
      <p className="staff-muted">
        {health.audiences_in_sync ? 'Audiences in sync.' : 'Audiences out of sync.'} {health.active_revocations} active
        revocations. Public sequence {health.public?.sequence ?? 'none'}, private {health.private?.sequence ?? 'none'}.
      </p>
    </section>
  );
}

function Catalog() {
  const view = useAsync(() => staffApi.catalogHealth(), []);
  const [publish, setPublish] = useState(false);
  if (view.loading && !view.data) return <Spinner label="Reading the catalog health" />;
  if (view.error) return <ErrorText error={view.error} />;
  if (!view.data) return null;
  return (
    <div className="staff-sections">
      <CatalogCard health={view.data} />
      <div className="staff-row">
        <Button onClick={() => setPublish(true)}>Publish the catalog</Button>
      </div>
      {publish && <StaffActionPanel title="Publish the catalog" kind="publish_catalog" fixed={{}} />}
    </div>
  );
}
