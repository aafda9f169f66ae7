// Past AI requests, newest first, as the audit log keeps them: who answered, for what, how it
// ended, tokens, cost and time; a row opens to the messages sent and the answer, both with
// secrets already replaced.
import { Fragment, useState } from 'react';
import { api } from '../../api/commands';
import type { AiAuditEntry } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Spinner, type BadgeTone } from '../../components/ui';
import { fullDate, splitPath } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { providerLabel, tokens, usd } from './aiCatalog';

// How many entries to ask for: a first page, then more on request, up to what the command gives.
const PAGES = [50, 200, 500];

const OUTCOME: Record<string, { tone: BadgeTone; text: string }> = {
  success: { tone: 'ok', text: 'Answered' },
  error: { tone: 'danger', text: 'Failed' },
  blocked: { tone: 'warn', text: 'Refused by a limit' },
};

function when(created: string): string {
  const ms = Date.parse(created);
  return Number.isNaN(ms) ? created : fullDate(ms / 1000);
}

export function AiAuditSection() {
  const [page, setPage] = useState(0);
  const entries = useAsync(() => api.aiAuditRecent(PAGES[page]), [page]);
  const [open, setOpen] = useState<string | null>(null);
  const list = entries.data;

  return (
    <>
      <h2 className="settings-h2">Past AI requests</h2>
      <p className="settings-muted">
        What was sent and what came back, newest first. Secrets found in prompts were replaced before anything was sent or
        written down.
      </p>
      <div>
        <Button small busy={entries.loading && !!list} onClick={() => void entries.reload()}>
          Refresh
        </Button>
      </div>
      <ErrorText error={entries.error} />
      {!list ? (
        !entries.error && <Spinner label="Reading past AI requests" />
      ) : list.length === 0 ? (
        <EmptyState title="No AI requests yet">Requests made by AI features show here once they are sent.</EmptyState>
      ) : (
        <table className="ai-table" aria-label="Past AI requests">
          <thead>
            <tr>
              <th>When</th>
              <th>Feature</th>
              <th>Provider and model</th>
              <th>Repository</th>
              <th>Outcome</th>
              <th>Tokens</th>
              <th>Cost</th>
              <th>Time</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {list.map((e) => (
              <Fragment key={e.audit_id}>
                <EntryRow entry={e} open={open === e.audit_id} onToggle={() => setOpen(open === e.audit_id ? null : e.audit_id)} />
                {open === e.audit_id && (
                  <tr>
                    <td colSpan={9}>
                      <EntryDetail entry={e} />
                    </td>
                  </tr>
                )}
              </Fragment>
            ))}
          </tbody>
        </table>
      )}
      {list && list.length >= PAGES[page] && page < PAGES.length - 1 && (
        <div>
          <Button small onClick={() => setPage(page + 1)}>
            Show more
          </Button>
        </div>
      )}
    </>
  );
}

function EntryRow({ entry: e, open, onToggle }: { entry: AiAuditEntry; open: boolean; onToggle: () => void }) {
  const outcome = OUTCOME[e.outcome] ?? { tone: 'neutral' as BadgeTone, text: e.outcome };
  return (
    <tr>
      <td className="ai-nowrap" title={e.created_at}>
        {when(e.created_at)}
      </td>
      <td>{e.feature ?? <span className="settings-muted">—</span>}</td>
      <td>
        {providerLabel(e.provider)}
        <span className="settings-muted mono"> {e.model}</span>
      </td>
      <td title={e.repo ?? undefined}>{e.repo ? splitPath(e.repo.replace(/\/+$/, '')).base : <span className="settings-muted">—</span>}</td>
      <td>
        <Badge tone={outcome.tone} title={e.error ?? undefined}>
          {outcome.text}
        </Badge>
      </td>
      <td className="ai-nowrap">{e.usage ? tokens(e.usage.total_tokens) : '—'}</td>
      <td className="ai-nowrap">{usd(e.estimated_cost_usd)}</td>
      <td className="ai-nowrap">{e.latency_ms !== null && e.latency_ms !== undefined ? `${tokens(e.latency_ms)} ms` : '—'}</td>
      <td className="ai-table-actions">
        <Button small variant="ghost" aria-expanded={open} onClick={onToggle}>
          {open ? 'Hide' : 'Details'}
        </Button>
      </td>
    </tr>
  );
}

function EntryDetail({ entry: e }: { entry: AiAuditEntry }) {
  const patterns = Object.entries(e.redaction?.by_pattern ?? {});
  return (
    <div className="ai-detail" aria-label="Request details" role="group">
      {e.error && <ErrorText error={e.error} />}
      {e.usage && (
        <span className="ai-small">
          {tokens(e.usage.prompt_tokens)} tokens sent, {tokens(e.usage.completion_tokens)} received
          {e.template_id ? ` · prompt ${e.template_id}` : ''}
        </span>
      )}
      {e.redaction && e.redaction.total_matches > 0 && (
        <span className="ai-small">
          {e.redaction.total_matches} secret{e.redaction.total_matches === 1 ? '' : 's'} replaced
          {patterns.length > 0 ? ` (${patterns.map(([k, n]) => `${k}: ${n}`).join(', ')})` : ''}
        </span>
      )}
      {e.request.messages.map((m, i) => (
        <div key={i}>
          <div className="ai-role">{m.role}</div>
          <pre>{m.content}</pre>
        </div>
      ))}
      <div>
        <div className="ai-role">answer</div>
        {e.response_text !== null && e.response_text !== undefined ? (
          <pre>{e.response_text}</pre>
        ) : (
          <span className="settings-muted ai-small">No answer was received.</span>
        )}
      </div>
    </div>
  );
}
