// The learning that involves others: a mentor's hints (sent, acknowledged, and the mentor switch)
// and the bug bash's repository and tallies.
import { useState } from 'react';
import { learningApi } from '../../api/toolboxLearning';
import { Badge, Button, ErrorText, Field, Toggle } from '../../components/ui';
import { fullDate } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';

export default function LearningPeople() {
  return (
    <>
      <Mentor />
      <BugBash />
    </>
  );
}

function Mentor() {
  const mentor = useAsync(learningApi.mentor, []);
  const act = useAction();
  const [handle, setHandle] = useState('');
  const [message, setMessage] = useState('');
  const change = (work: () => Promise<unknown>) =>
    act.run(async () => {
      await work();
      await mentor.reload();
    });
  return (
    <div className="tb-part">
      <div className="tb-item-head">
        <h3 className="tb-subtitle tb-grow">Mentor</h3>
        {mentor.data && (
          <>
            <span className="tb-muted">Mentor hints</span>
            <Toggle
              label="Mentor hints"
              checked={mentor.data.enabled}
              disabled={act.busy}
              onChange={(on) => void change(() => learningApi.mentorSetEnabled(on))}
            />
          </>
        )}
      </div>
      <ErrorText error={mentor.error ?? act.error} />
      {mentor.data && mentor.data.hints.length === 0 && <p className="tb-muted">No hints yet</p>}
      {mentor.data && mentor.data.hints.length > 0 && (
        <ul className="tb-list" aria-label="Mentor hints">
          {mentor.data.hints.map((h) => (
            <li key={h.id} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name">{h.sender_handle || 'Someone'}</span>
                <span className="tb-muted tb-grow">{fullDate(Math.floor(h.created_ts / 1000))}</span>
                {h.acknowledged ? (
                  <Badge tone="ok">Acknowledged</Badge>
                ) : (
                  <Button small disabled={act.busy} onClick={() => void change(() => learningApi.mentorAck(h.id))}>
                    Acknowledge
                  </Button>
                )}
              </div>
              <p className="tb-text">{h.message}</p>
            </li>
          ))}
        </ul>
      )}
      <form
        className="tb-row"
        aria-label="Send a hint"
        onSubmit={(e) => {
          e.preventDefault();
          void change(async () => {
            await learningApi.mentorSendHint(handle.trim(), message.trim());
            setMessage('');
          });
        }}
      >
        <Field label="Mentor handle">
          <input value={handle} onChange={(e) => setHandle(e.target.value)} spellCheck={false} />
        </Field>
        <Field label="Hint">
          <input value={message} onChange={(e) => setMessage(e.target.value)} />
        </Field>
        <Button type="submit" busy={act.busy} disabled={message.trim() === ''}>
          Send hint
        </Button>
      </form>
    </div>
  );
}

/** A count typed in a field: a whole number from 0 to 4294967295, else null. */
export function countOf(text: string): number | null {
  if (!/^\d+$/.test(text.trim())) return null;
  const n = Number(text.trim());
  return n <= 4294967295 ? n : null;
}

function BugBash() {
  const state = useAsync(learningApi.bugBash, []);
  const act = useAction();
  const [repo, setRepo] = useState<string | null>(null);
  const [found, setFound] = useState('0');
  const [fixed, setFixed] = useState('0');
  const shownRepo = repo ?? state.data?.configured_repo ?? '';
  const foundN = countOf(found);
  const fixedN = countOf(fixed);
  return (
    <div className="tb-part">
      <h3 className="tb-subtitle">Bug bash</h3>
      <ErrorText error={state.error ?? act.error} />
      {state.data && (
        <p role="status" aria-label="Bug bash counts">
          {state.data.bugs_found} found · {state.data.bugs_fixed} fixed
          {state.data.configured_repo !== null ? ` · in ${state.data.configured_repo || '(no folder)'}` : ''}
        </p>
      )}
      <form
        className="tb-row"
        aria-label="Bug bash repository"
        onSubmit={(e) => {
          e.preventDefault();
          void act.run(async () => {
            await learningApi.bugBashSetRepo(shownRepo.trim());
            setRepo(null);
            await state.reload();
          });
        }}
      >
        <Field label="Repository folder">
          <input value={shownRepo} onChange={(e) => setRepo(e.target.value)} spellCheck={false} />
        </Field>
        <Button type="submit" busy={act.busy}>
          Set repository
        </Button>
      </form>
      <form
        className="tb-row"
        aria-label="Record bugs"
        onSubmit={(e) => {
          e.preventDefault();
          if (foundN === null || fixedN === null) return;
          void act.run(async () => {
            state.set(await learningApi.bugBashRecord(foundN, fixedN));
            setFound('0');
            setFixed('0');
          });
        }}
      >
        <Field label="Found">
          <input inputMode="numeric" value={found} onChange={(e) => setFound(e.target.value)} />
        </Field>
        <Field label="Fixed">
          <input inputMode="numeric" value={fixed} onChange={(e) => setFixed(e.target.value)} />
        </Field>
        <Button type="submit" busy={act.busy} disabled={foundN === null || fixedN === null}>
          Record
        </Button>
      </form>
      {(foundN === null || fixedN === null) && <p className="tb-error">Counts are whole numbers from 0.</p>}
    </div>
  );
}
