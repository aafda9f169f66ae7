// The day across every repository in the list: the end-of-day digest (what shipped in the last
// 24 hours, what waits for a push or review, what is blocked by conflicts) or the standup note
// (the last 36 hours, what is in progress, what blocks), made from the repositories on this
// computer and polished by the chosen AI provider when there is one; when the model fails the
// plain text comes.
import { useRef, useState } from 'react';
import { chosenAiAsk } from '../../api/aiAsk';
import { invoke } from '../../ipc';
import type { AiAsk } from '../../api/types';
import { Button, Dialog, ErrorText } from '../../components/ui';
import { CopyButton } from '../../components/CopyButton';
import './aiRepos.css';

export interface EodDigest {
  shipped: string[];
  pending_review: string[];
  failed_ci: string[];
  markdown: string;
  used_provider: string | null;
}

export interface StandupDraft {
  did_yesterday: string[];
  doing_today: string[];
  blocked_by: string[];
  slack_block: string;
  linear_block: string;
  used_provider: string | null;
}

export const dayReportApi = {
  eod: (ask: Partial<AiAsk>) => invoke<EodDigest>('ai_eod_digest', { req: { ...ask } }),
  standup: (ask: Partial<AiAsk>) => invoke<StandupDraft>('ai_standup_generate', { req: { ...ask } }),
};

type Kind = 'eod' | 'standup';
const TITLE: Record<Kind, string> = { eod: 'End of day', standup: 'Standup' };
const ABOUT: Record<Kind, string> = {
  eod: 'What shipped in the last 24 hours, what waits on a push or review, and what conflicts block, across every repository in the list.',
  standup: 'What you did in the last 36 hours, what is in progress and what blocks you, across every repository in the list.',
};

export function DayReportDialog({ kind, onClose }: { kind: Kind; onClose: () => void }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [text, setText] = useState<{ chat: string; markdown: string; by: string | null } | null>(null);
  const [layout, setLayout] = useState<'chat' | 'markdown'>('chat');
  const asked = useRef(0);

  const write = async () => {
    const mine = ++asked.current;
    setBusy(true);
    setError(null);
    try {
      const who = (await chosenAiAsk().catch(() => null)) ?? {};
      if (kind === 'eod') {
        const d = await dayReportApi.eod(who);
        if (mine === asked.current) setText({ chat: d.markdown, markdown: d.markdown, by: d.used_provider });
      } else {
        const s = await dayReportApi.standup(who);
        if (mine === asked.current) setText({ chat: s.slack_block, markdown: s.linear_block, by: s.used_provider });
      }
    } catch (e) {
      if (mine === asked.current) setError(e);
    } finally {
      if (mine === asked.current) setBusy(false);
    }
  };

  const shown = text ? (layout === 'chat' ? text.chat : text.markdown) : '';
  return (
    <Dialog
      title={TITLE[kind]}
      onClose={onClose}
      wide
      footer={
        <>
          {text && <CopyButton text={shown} label="Copy the text" />}
          <Button onClick={onClose}>Close</Button>
        </>
      }
    >
      <div className="weekly">
        <p className="ask-muted">{ABOUT[kind]}</p>
        <div>
          <Button variant="primary" busy={busy} onClick={() => void write()} data-autofocus>
            {text ? 'Write it again' : `Write the ${kind === 'eod' ? 'digest' : 'standup'}`}
          </Button>
        </div>
        {busy && (
          <p className="ask-muted" role="status">
            Reading the repositories…
          </p>
        )}
        <ErrorText error={error} />
        {text && (
          <section className="weekly-result" aria-label={TITLE[kind]}>
            {kind === 'standup' && (
              <div role="radiogroup" aria-label="Layout">
                <label>
                  <input type="radio" checked={layout === 'chat'} onChange={() => setLayout('chat')} /> Chat message
                </label>{' '}
                <label>
                  <input type="radio" checked={layout === 'markdown'} onChange={() => setLayout('markdown')} /> Markdown
                </label>
              </div>
            )}
            <pre className="weekly-text" aria-label="Report text">
              {shown}
            </pre>
            <p className="ask-muted">{text.by ? `Polished by ${text.by} · check it before sending` : 'Made on this computer from your commits and working trees.'}</p>
          </section>
        )}
      </div>
    </Dialog>
  );
}
