// What broke: the user pastes the output of a failed build, test run or CI job; the program names
// the files it mentions, the recent commits that look related and a few git commands to look
// further. That first pass is local; a model's walkthrough can be asked for after it. The commands
// are text to copy and run by hand: nothing is run from here.
import { useEffect, useRef, useState } from 'react';
import { api } from '../../api/commands';
import type { WhatBrokeReport } from '../../api/types';
import { Button, Dialog, ErrorText, Field } from '../../components/ui';
import { fullDate, relativeTime } from '../../lib/format';
import { useAiAction } from '../../lib/useAiAction';
import { AiErrorText } from '../changes/AiErrorText';
import { CopyButton } from '../../components/CopyButton';
import './whatBroke.css';
import '../changes/changes.css';

type Pass = 'local' | 'ai';

export function WhatBrokeDialog({ repoPath, onClose }: { repoPath: string; onClose: () => void }) {
  const [text, setText] = useState('');
  const [report, setReport] = useState<WhatBrokeReport | null>(null);
  const [localBusy, setLocalBusy] = useState(false);
  const [localError, setLocalError] = useState<unknown>(null);
  const asked = useRef(0);
  // The AI failure shows until the next request of either kind.
  const [lastPass, setLastPass] = useState<Pass | null>(null);
  const { running, error: aiError, run } = useAiAction<'ai'>(repoPath);

  useEffect(() => {
    setReport(null);
    setLocalError(null);
  }, [repoPath]);

  const blank = text.trim() === '' ? 'Paste the failure output first.' : undefined;
  const busy = localBusy || running !== null;

  const analyse = async () => {
    const mine = ++asked.current;
    setLastPass('local');
    setLocalBusy(true);
    setLocalError(null);
    setReport(null);
    try {
      const r = await api.aiWhatBrokePaste(repoPath, text);
      if (mine === asked.current) setReport(r);
    } catch (e) {
      if (mine === asked.current) setLocalError(e);
    } finally {
      if (mine === asked.current) setLocalBusy(false);
    }
  };

  const askAi = () => {
    ++asked.current;
    setLastPass('ai');
    setLocalError(null);
    return run('ai', async (who, live) => {
      const r = await api.aiWhatBrokePasteAi(repoPath, text, who);
      if (live()) setReport(r);
    });
  };

  const pass: Pass | null = report ? (report.used_provider ? 'ai' : 'local') : null;

  return (
    <Dialog
      title="What broke?"
      onClose={onClose}
      wide
      footer={
        <Button onClick={onClose}>Close</Button>
      }
    >
      <div className="qm-what-broke">
        <Field label="Failure output" hint="A failed build, test run or CI log. It stays on this computer unless you ask the AI.">
          <textarea
            className="qm-input qm-what-broke-paste"
            rows={8}
            value={text}
            spellCheck={false}
            data-autofocus
            onChange={(e) => setText(e.target.value)}
            placeholder="error[E0308]: mismatched types --> src/lib.rs:42:5"
          />
        </Field>
        <div className="qm-what-broke-actions">
          <Button variant="primary" busy={localBusy} disabled={busy || blank !== undefined} title={blank ?? 'Match the output against the recent commits, on this computer'} onClick={() => void analyse()}>
            Analyse
          </Button>
          <Button
            busy={running === 'ai'}
            disabled={busy || blank !== undefined}
            title={blank ?? 'Send the output, with secrets masked, and the latest commits to the chosen AI provider'}
            onClick={() => void askAi()}
          >
            {pass === 'local' ? 'Ask the AI too' : 'Ask the AI'}
          </Button>
        </div>
        {busy && (
          <p className="qm-ai-assist-waiting" role="status">
            {running ? 'The AI is reading the failure…' : 'Reading the failure against the recent commits…'}
          </p>
        )}
        <ErrorText error={localError} />
        {lastPass === 'ai' && <AiErrorText error={aiError} />}
        {report && <Report report={report} />}
      </div>
    </Dialog>
  );
}

function Report({ report }: { report: WhatBrokeReport }) {
  const { likely_files: files, suspect_commits: commits, suggested_commands: commands } = report;
  return (
    <section className="qm-what-broke-report" aria-label="What broke">
      <h3 className="qm-what-broke-headline">{report.headline}</h3>
      <p className="qm-ai-assist-note">{report.used_provider ? `Explained by ${report.used_provider} · check it against the code` : 'Found on this computer, no AI used'}</p>
      {report.explanation.trim() !== '' && <p className="qm-what-broke-text">{report.explanation}</p>}
      <h4>Files the output names</h4>
      {files.length === 0 ? (
        <p className="qm-ai-assist-note">The output names no source file of this repository.</p>
      ) : (
        <ul className="qm-what-broke-list" aria-label="Files the output names">
          {files.map((f) => (
            <li key={`${f.file}:${f.line}`}>
              <code>{`${f.file}:${f.line}`}</code>
              {f.preview && <code className="qm-what-broke-preview">{f.preview}</code>}
            </li>
          ))}
        </ul>
      )}
      <h4>Commits to look at</h4>
      {commits.length === 0 ? (
        <p className="qm-ai-assist-note">No commit could be read from this repository's history.</p>
      ) : (
        <ul className="qm-what-broke-list" aria-label="Commits to look at">
          {commits.map((c) => (
            <li key={c.short_oid}>
              <span>
                <code>{c.short_oid}</code> {c.summary}{' '}
                <span className="qm-ai-assist-note" title={fullDate(c.timestamp)}>
                  {c.author}, {relativeTime(c.timestamp)}
                </span>
              </span>
              <span className="qm-ai-assist-why">{c.reason}</span>
            </li>
          ))}
        </ul>
      )}
      {commands.length > 0 && (
        <>
          <h4>Commands to look further</h4>
          <p className="qm-ai-assist-note">Copy them into a terminal in the repository; nothing is run from here.</p>
          <ul className="qm-what-broke-list" aria-label="Commands to look further">
            {commands.map((c, i) => (
              <li key={i} className="qm-what-broke-command">
                <code>{c}</code> <CopyButton text={c} name={`Copy ${c}`} />
              </li>
            ))}
          </ul>
        </>
      )}
    </section>
  );
}
