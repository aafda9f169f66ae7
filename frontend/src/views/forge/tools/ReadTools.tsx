// The forge tools that only read: the API allowance left to every account, webhooks and their
// deliveries, milestones, planning boards, the wiki, a run's artifacts, the coverage trend, and
// the addresses that open the project in a cloud IDE.
import { useState, type FormEvent } from 'react';
import { api } from '../../../api/commands';
import type { PipelineArtifact, ProjectBoard, WebhookDelivery } from '../../../api/types';
import { Badge, Button, ErrorText, Field, Spinner } from '../../../components/ui';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';
import { providerLabel } from '../forgeShared';
import type { ToolTarget } from '../ForgeToolsTab';
import { sizeText, toolError, WebLink } from './toolShared';

function Loading({ when, label }: { when: boolean; label: string }) {
  return when ? <Spinner label={label} /> : null;
}

export function RateLimitsPanel() {
  const rows = useAsync(() => api.forgeRateLimits(), []);
  return (
    <section className="forge-section" aria-label="Rate limits">
      <div className="forge-row">
        <p className="forge-muted forge-grow">What each signed-in GitHub and GitLab account may still ask of its forge.</p>
        <Button small busy={rows.loading} onClick={() => void rows.reload()}>
          Refresh
        </Button>
      </div>
      <Loading when={rows.loading && !rows.data} label="Asking every account's forge" />
      <ErrorText error={toolError(rows.error)} />
      {rows.data && rows.data.length === 0 && (
        <p className="forge-muted">No allowance to show: only GitHub and GitLab accounts with a stored token report one.</p>
      )}
      {rows.data && rows.data.length > 0 && (
        <table className="forge-table" aria-label="Allowance per account">
          <thead>
            <tr>
              <th>Account</th>
              <th>Category</th>
              <th>Remaining</th>
              <th>Used</th>
              <th>Resets</th>
            </tr>
          </thead>
          <tbody>
            {rows.data.map((r) => {
              const low = r.limit > 0 && r.remaining / r.limit < 0.1;
              return (
                <tr key={`${r.account_id}|${r.category}`}>
                  <td>
                    {r.account_label || r.account_id} <span className="forge-muted">{`${providerLabel(r.provider)} · ${r.host}`}</span>
                  </td>
                  <td className="mono">{r.category}</td>
                  <td>
                    {low ? <Badge tone="warn">{`${r.remaining} / ${r.limit}`}</Badge> : `${r.remaining} / ${r.limit}`}
                  </td>
                  <td>{r.used}</td>
                  <td className="mono">{r.reset_at ?? '—'}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </section>
  );
}

export function WebhooksPanel({ target }: { target: ToolTarget }) {
  const hooks = useAsync(() => api.forgeWebhooks(target.account.id, target.repo), []);
  const [open, setOpen] = useState<string | null>(null);
  const [deliveries, setDeliveries] = useState<WebhookDelivery[] | null>(null);
  const load = useAction();

  const show = (id: string) => {
    setOpen(id);
    setDeliveries(null);
    void load.run(async () => setDeliveries(await api.forgeWebhookDeliveries(target.account.id, target.repo, id)));
  };

  return (
    <section className="forge-section" aria-label="Webhooks">
      <div className="forge-row">
        <p className="forge-muted forge-grow">{`The webhooks of ${target.repo}.`}</p>
        <Button small busy={hooks.loading} onClick={() => void hooks.reload()}>
          Refresh
        </Button>
      </div>
      <Loading when={hooks.loading && !hooks.data} label="Reading the webhooks" />
      <ErrorText error={toolError(hooks.error)} />
      {hooks.data && hooks.data.length === 0 && (
        <p className="forge-muted">No webhooks listed. GitHub and GitLab list them to accounts that administer the project.</p>
      )}
      {hooks.data && hooks.data.length > 0 && (
        <ul className="forge-list" aria-label="Webhooks of the project">
          {hooks.data.map((h) => (
            <li key={h.id} className="forge-item forge-run" aria-label={`Webhook ${h.id}`}>
              <div className="forge-row">
                <span className="mono forge-grow">{h.url || '(no address)'}</span>
                <Badge tone={h.active ? 'ok' : 'neutral'}>{h.active ? 'active' : 'inactive'}</Badge>
                {h.last_response_status !== null && (
                  <Badge tone={h.last_response_status >= 200 && h.last_response_status < 300 ? 'ok' : 'danger'}>{`last ${h.last_response_status}`}</Badge>
                )}
                <Button small onClick={() => show(h.id)} busy={load.busy && open === h.id}>
                  Deliveries
                </Button>
              </div>
              <span className="forge-muted">{h.events.length ? h.events.join(', ') : 'no events'}</span>
              {open === h.id && deliveries && (
                <ul className="forge-plain" aria-label={`Deliveries of webhook ${h.id}`}>
                  {deliveries.length === 0 && <li className="forge-muted">No deliveries listed (GitHub only lists recent ones).</li>}
                  {deliveries.map((d) => (
                    <li key={d.id} className="forge-row">
                      <Badge tone={d.status_code >= 200 && d.status_code < 300 ? 'ok' : 'danger'}>{String(d.status_code)}</Badge>
                      <span>{d.event}</span>
                      <span className="forge-muted">{d.status}</span>
                      <span className="forge-muted mono">{d.delivered_at}</span>
                      <span className="forge-muted">{`${d.duration_ms} ms`}</span>
                    </li>
                  ))}
                </ul>
              )}
            </li>
          ))}
        </ul>
      )}
      <ErrorText error={toolError(load.error)} />
    </section>
  );
}

export function MilestonesPanel({ target }: { target: ToolTarget }) {
  const [state, setState] = useState('open');
  const list = useAsync(() => api.forgeMilestones(target.account.id, target.repo, state), [state]);
  return (
    <section className="forge-section" aria-label="Milestones">
      <div className="forge-row">
        <Field label="State">
          <select value={state} onChange={(e) => setState(e.target.value)}>
            <option value="open">open</option>
            <option value="closed">closed</option>
            <option value="all">all</option>
          </select>
        </Field>
        <Button small busy={list.loading} onClick={() => void list.reload()}>
          Refresh
        </Button>
      </div>
      <Loading when={list.loading && !list.data} label="Reading the milestones" />
      <ErrorText error={toolError(list.error)} />
      {list.data && list.data.length === 0 && <p className="forge-muted">{`No ${state === 'all' ? '' : `${state} `}milestones.`}</p>}
      {list.data && list.data.length > 0 && (
        <ul className="forge-list" aria-label="Milestones of the project">
          {list.data.map((m) => {
            const total = m.open_issues + m.closed_issues;
            return (
              <li key={`${m.number}|${m.title}`} className="forge-item forge-row">
                <span className="forge-grow">
                  <WebLink url={m.web_url}>{m.title}</WebLink>
                </span>
                <Badge tone={m.state === 'closed' ? 'neutral' : 'info'}>{m.state || 'unknown'}</Badge>
                {m.due_on && <span className="forge-muted">{`due ${m.due_on.slice(0, 10)}`}</span>}
                <span className="forge-muted">{`${m.closed_issues} of ${total} issues closed`}</span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

export function BoardsPanel({ target }: { target: ToolTarget }) {
  const github = target.account.provider === 'github';
  const [owner, setOwner] = useState(target.repo.split('/')[0] ?? '');
  const [scope, setScope] = useState('org');
  const [boards, setBoards] = useState<ProjectBoard[] | null>(null);
  const load = useAction();

  const list = (e?: FormEvent) => {
    e?.preventDefault();
    void load.run(async () =>
      setBoards(await api.forgeProjectBoards(target.account.id, github ? { owner: owner.trim() || null, scope } : { repo: target.repo })),
    );
  };

  return (
    <section className="forge-section" aria-label="Boards">
      <form className="forge-row" aria-label="Which boards" onSubmit={list}>
        {github ? (
          <>
            <Field label="Owner">
              <input value={owner} onChange={(e) => setOwner(e.target.value)} spellCheck={false} />
            </Field>
            <Field label="Owner is">
              <select value={scope} onChange={(e) => setScope(e.target.value)}>
                <option value="org">an organization</option>
                <option value="user">a user</option>
              </select>
            </Field>
          </>
        ) : (
          <p className="forge-muted">{`The issue boards of ${target.repo}.`}</p>
        )}
        <Button type="submit" busy={load.busy}>
          List boards
        </Button>
      </form>
      <ErrorText error={toolError(load.error)} />
      {boards && boards.length === 0 && <p className="forge-muted">No boards. GitHub and GitLab have them; other forges list none.</p>}
      {boards && boards.length > 0 && (
        <ul className="forge-list" aria-label="Boards found">
          {boards.map((b) => (
            <li key={b.id} className="forge-item forge-row">
              <span className="forge-grow">
                <WebLink url={b.web_url}>{b.title || b.id}</WebLink>
              </span>
              {b.state && <Badge>{b.state}</Badge>}
              {b.owner && <span className="forge-muted">{b.owner}</span>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function WikiPanel({ target }: { target: ToolTarget }) {
  const pages = useAsync(() => api.forgeWikiPages(target.account.id, target.repo), []);
  const clone = useAsync(() => api.forgeWikiCloneUrl(target.account.id, target.repo), []);
  const copy = useAction();
  const [copied, setCopied] = useState(false);
  return (
    <section className="forge-section" aria-label="Wiki">
      {clone.data && (
        <div className="forge-row">
          <span className="forge-muted">Clone address</span>
          <code className="forge-url forge-grow">{clone.data}</code>
          <Button small busy={copy.busy} onClick={() => void copy.run(async () => { await api.copyText(clone.data!); setCopied(true); })}>
            {copied ? 'Copied' : 'Copy'}
          </Button>
        </div>
      )}
      <ErrorText error={toolError(clone.error ?? copy.error)} />
      <Loading when={pages.loading && !pages.data} label="Reading the wiki" />
      <ErrorText error={toolError(pages.error)} />
      {pages.data && pages.data.length === 0 && <p className="forge-muted">No wiki pages listed (none yet, or this forge has no wiki listing).</p>}
      {pages.data && pages.data.length > 0 && (
        <ul className="forge-list" aria-label="Wiki pages">
          {pages.data.map((p) => (
            <li key={p.slug || p.title} className="forge-item forge-row">
              <span className="forge-grow">
                <WebLink url={p.web_url}>{p.title || p.slug}</WebLink>
              </span>
              {p.format && <Badge>{p.format}</Badge>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function ArtifactsPanel({ target }: { target: ToolTarget }) {
  const [runId, setRunId] = useState('');
  const [items, setItems] = useState<PipelineArtifact[] | null>(null);
  const load = useAction();
  const list = (e: FormEvent) => {
    e.preventDefault();
    setItems(null);
    void load.run(async () => setItems(await api.forgePipelineArtifacts(target.account.id, target.repo, runId.trim())));
  };
  return (
    <section className="forge-section" aria-label="Artifacts">
      <form className="forge-row" aria-label="Artifacts of a run" onSubmit={list}>
        <Field label="Run or pipeline id" hint="The number in the run's address; the Pipelines tab shows it.">
          <input value={runId} onChange={(e) => setRunId(e.target.value)} inputMode="numeric" />
        </Field>
        <Button type="submit" busy={load.busy} disabled={!runId.trim()}>
          List artifacts
        </Button>
      </form>
      <ErrorText error={toolError(load.error)} />
      {items && items.length === 0 && <p className="forge-muted">{`Run ${runId.trim()} has no artifacts listed.`}</p>}
      {items && items.length > 0 && (
        <ul className="forge-list" aria-label="Artifacts of the run">
          {items.map((a) => (
            <li key={a.id} className="forge-item forge-row">
              <span className="forge-grow">
                <WebLink url={a.web_url || a.download_url}>{a.name || a.id}</WebLink>
              </span>
              <span className="forge-muted">{sizeText(a.size_bytes)}</span>
              {a.created_at && <span className="forge-muted mono">{a.created_at}</span>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function CoveragePanel({ target }: { target: ToolTarget }) {
  const [ref, setRef] = useState(target.branch ?? '');
  const [asked, setAsked] = useState(ref);
  const points = useAsync(() => api.forgeCoverageTrend(target.account.id, target.repo, asked.trim() || null), [asked]);
  const numbers = (points.data ?? []).map((p) => p.coverage).filter((c): c is number => c !== null && Number.isFinite(c));
  return (
    <section className="forge-section" aria-label="Coverage">
      <form
        className="forge-row"
        aria-label="Coverage of a branch"
        onSubmit={(e) => {
          e.preventDefault();
          setAsked(ref);
        }}
      >
        <Field label="Branch" hint="Empty for every branch.">
          <input value={ref} onChange={(e) => setRef(e.target.value)} spellCheck={false} />
        </Field>
        <Button type="submit" busy={points.loading}>
          Show trend
        </Button>
      </form>
      <Loading when={points.loading && !points.data} label="Reading the pipelines' coverage" />
      <ErrorText error={toolError(points.error)} />
      {points.data && points.data.length === 0 && (
        <p className="forge-muted">No coverage reported. GitLab pipelines report it when the project's CI sets a coverage pattern.</p>
      )}
      {numbers.length > 0 && (
        <p className="forge-muted" role="status">{`Latest ${numbers[numbers.length - 1].toFixed(1)}%, lowest ${Math.min(...numbers).toFixed(1)}%, highest ${Math.max(...numbers).toFixed(1)}%.`}</p>
      )}
      {points.data && points.data.length > 0 && (
        <ol className="forge-list" aria-label="Coverage, oldest first">
          {points.data.map((p, i) => (
            <li key={`${i}|${p.commit}`} className="forge-item forge-row">
              <span className="mono">{p.commit.slice(0, 8)}</span>
              <span className="forge-muted">{p.ref_name}</span>
              <span className="forge-grow forge-bar" aria-hidden>
                <span style={{ width: `${Math.max(0, Math.min(100, p.coverage ?? 0))}%` }} />
              </span>
              <WebLink url={p.web_url}>{p.coverage === null ? '—' : `${p.coverage.toFixed(1)}%`}</WebLink>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

export function CloudIdePanel({ target }: { target: ToolTarget }) {
  const [branch, setBranch] = useState(target.branch ?? '');
  const [links, setLinks] = useState<{ gitpod: string; codespaces: string } | null>(null);
  const make = useAction();
  const dev = useAsync(() => api.devcontainerDetect(target.repoPath), []);
  const build = (e: FormEvent) => {
    e.preventDefault();
    const b = branch.trim() || null;
    void make.run(async () => {
      const [gitpod, codespaces] = await Promise.all([
        api.gitpodUrl(target.account.id, target.repo, b),
        api.codespacesUrl(target.account.id, target.repo, b),
      ]);
      setLinks({ gitpod, codespaces });
    });
  };
  const d = dev.data;
  return (
    <section className="forge-section" aria-label="Cloud IDE">
      <p className="forge-muted" role="note">
        {d
          ? d.present
            ? `This clone has a dev container (${d.path ?? ''}${d.name ? `, "${d.name}"` : ''}${d.image ? `, image ${d.image}` : ''}).`
            : 'This clone has no dev container definition; a cloud IDE starts from its default image.'
          : dev.loading
            ? 'Looking for a dev container…'
            : null}
      </p>
      <ErrorText error={dev.error} />
      <form className="forge-row" aria-label="Cloud IDE links" onSubmit={build}>
        <Field label="Branch" hint="Empty for the default branch.">
          <input value={branch} onChange={(e) => setBranch(e.target.value)} spellCheck={false} />
        </Field>
        <Button type="submit" busy={make.busy}>
          Make links
        </Button>
      </form>
      <ErrorText error={toolError(make.error)} />
      {links && (
        <dl className="forge-facts" aria-label="Cloud IDE addresses">
          <dt>Gitpod</dt>
          <dd>
            <WebLink url={links.gitpod}>{links.gitpod}</WebLink>
          </dd>
          <dt>Codespaces</dt>
          <dd>
            <WebLink url={links.codespaces}>{links.codespaces}</WebLink>
          </dd>
        </dl>
      )}
    </section>
  );
}
