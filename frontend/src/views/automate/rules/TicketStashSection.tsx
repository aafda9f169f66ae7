// Ticket stash: the local changes, untracked files included, set aside under a label naming the
// ticket key of the branch (feature/PROJ-42-login gives [PROJ-42] and the time).
import { useState } from 'react';
import { api } from '../../../api/commands';
import type { TicketStashResult } from '../../../api/types';
import { Button, ErrorText, Field, Spinner } from '../../../components/ui';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';
import { Output, RuleCard } from './ruleShared';

export function TicketStashSection({ repo }: { repo: string }) {
  const suggestion = useAsync(() => api.ticketStashGet(repo), [repo]);
  const [label, setLabel] = useState('');
  const [result, setResult] = useState<TicketStashResult | null>(null);
  const act = useAction();
  const s = suggestion.data;
  return (
    <RuleCard title="Ticket stash">
      {suggestion.loading && !s && <Spinner label="Reading the branch" />}
      <ErrorText error={suggestion.error} />
      {s && (
        <p className="rules-muted">
          {s.detected_ticket ? `Branch ${s.branch} carries the ticket ${s.detected_ticket}.` : `Branch ${s.branch || '(none)'} names no ticket.`}
        </p>
      )}
      <Field label="Stash label (empty: the proposed one)">
        <input aria-label="Stash label" value={label} placeholder={s?.suggested_label ?? 'Set aside …'} onChange={(e) => setLabel(e.target.value)} />
      </Field>
      <Button
        small
        busy={act.busy}
        onClick={() =>
          void act.run(async () => {
            setResult(null);
            setResult(await api.ticketStashApply(repo, label.trim() ? label : null));
            await suggestion.reload();
          })
        }
      >
        Stash changes
      </Button>
      <ErrorText error={act.error} />
      {result && (
        <div role="status" aria-label="Stash result">
          <p>{result.stashed ? `Stashed as "${result.label}".` : 'Nothing was stashed.'}</p>
          <Output label="Stash output" text={result.stashed ? '' : `${result.stdout}${result.stderr}`} />
        </div>
      )}
    </RuleCard>
  );
}
