// Commit lint: the repository's lint and quick-fix commands (typed, or proposed from its manifest
// files), the pre-commit hook that runs the lint before every commit, and running either now. A
// proposed command comes from the repository's own files, so it runs only once confirmed here
// (or in a repository the trust settings trust).
import { useEffect, useState } from 'react';
import { api } from '../../../api/commands';
import type { CommitLintRunResult } from '../../../api/types';
import { Button, ErrorText, Field, Spinner, Toggle, useConfirm } from '../../../components/ui';
import { errorText } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';
import { Output, RuleCard } from './ruleShared';

const needsConfirm = (e: unknown) => /Confirm it before it runs here/.test(errorText(e));

export function LintSection({ repo }: { repo: string }) {
  const settings = useAsync(() => api.commitLintGet(repo), [repo]);
  const [command, setCommand] = useState('');
  const [quickfix, setQuickfix] = useState('');
  const [result, setResult] = useState<CommitLintRunResult | null>(null);
  const act = useAction();
  const confirm = useConfirm();
  useEffect(() => {
    if (settings.data) {
      setCommand(settings.data.command ?? '');
      setQuickfix(settings.data.quickfix_command ?? '');
    }
  }, [settings.data]);

  // Runs `call`; when the native side asks for a confirmation of a proposed command, asks the
  // user and runs it once more confirmed.
  const withConfirmation = async <T,>(call: (confirmed: boolean) => Promise<T>): Promise<T | null> => {
    try {
      return await call(false);
    } catch (e) {
      if (!needsConfirm(e)) throw e;
      const yes = await confirm({ title: 'Run a proposed command?', message: errorText(e), confirmLabel: 'Run it' });
      return yes ? await call(true) : null;
    }
  };

  const save = (enabled: boolean) =>
    void act.run(async () => {
      const next = await withConfirmation((ok) => api.commitLintSet(repo, enabled, command || null, quickfix || null, ok));
      if (next) settings.set(next);
    });
  const run = (fix: boolean) =>
    void act.run(async () => {
      setResult(null);
      const r = await withConfirmation((ok) => (fix ? api.commitLintQuickfix(repo, ok) : api.commitLintRun(repo, ok)));
      if (r) setResult(r);
    });

  const s = settings.data;
  return (
    <RuleCard title="Commit lint">
      {settings.loading && !s && <Spinner label="Reading the lint settings" />}
      <ErrorText error={settings.error} />
      {s && (
        <>
          <div className="rules-row">
            <Toggle checked={s.enabled} onChange={save} label="Lint before every commit" />
            <span className="rules-muted">Set QVX_SKIP_HOOKS=1 to commit without it once.</span>
          </div>
          <Field label="Lint command" hint={s.detected_command ? `Proposed: ${s.detected_command}` : undefined}>
            <input aria-label="Lint command" value={command} placeholder={s.detected_command ?? 'make lint'} onChange={(e) => setCommand(e.target.value)} />
          </Field>
          <Field label="Quick-fix command" hint={s.detected_quickfix ? `Proposed: ${s.detected_quickfix}` : undefined}>
            <input aria-label="Quick-fix command" value={quickfix} placeholder={s.detected_quickfix ?? ''} onChange={(e) => setQuickfix(e.target.value)} />
          </Field>
          <div className="rules-row">
            <Button small onClick={() => save(s.enabled)} busy={act.busy}>
              Save
            </Button>
            <Button small onClick={() => run(false)} busy={act.busy}>
              Run lint
            </Button>
          </div>
        </>
      )}
      <ErrorText error={act.error} />
      {result && (
        <div role="status" aria-label="Lint result">
          <p>{!result.ran ? result.stderr : result.passed ? `${result.command} passed.` : `${result.command} found problems.`}</p>
          {result.ran && <Output label="Lint output" text={`${result.stdout}${result.stderr}`} />}
          {result.quickfix_offered && (
            <Button small variant="primary" onClick={() => run(true)} busy={act.busy}>
              Run the quick fix ({result.quickfix_command})
            </Button>
          )}
        </div>
      )}
    </RuleCard>
  );
}
