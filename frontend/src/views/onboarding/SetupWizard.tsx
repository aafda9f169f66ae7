// The setup wizard: repository roots, the Git identity, providers, AI and the experience mode.
// Submitting only records the answers; Skip dismisses the first-run prompt.
import { useState } from 'react';
import { accessApi, type WizardAnswers } from '../../api/access';
import type { AppConfig } from '../../api/types';
import { invoke } from '../../ipc';
import { useApp } from '../../state/app';
import { Button, ErrorText, Field } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import './onboarding.css';
import '../settings/settings.css';

const providers = ['github', 'gitlab', 'bitbucket', 'gitea'];

function lines(text: string): string[] {
  return text
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l.length > 0);
}

export function SetupWizard({
  initial,
  onDone,
  onSkip,
}: {
  initial?: WizardAnswers | null;
  onDone: () => void;
  onSkip?: () => void;
}) {
  const [roots, setRoots] = useState((initial?.roots ?? []).join('\n'));
  const [name, setName] = useState(initial?.identity_name ?? '');
  const [email, setEmail] = useState(initial?.identity_email ?? '');
  const [chosen, setChosen] = useState<string[]>(initial?.providers ?? []);
  const [ai, setAi] = useState(initial?.enable_ai ?? false);
  const [mode, setMode] = useState<string>(initial?.mode ?? 'default');
  const { busy, error, run } = useAction();

  const submit = () =>
    void run(async () => {
      await accessApi.submitWizard({
        roots: lines(roots),
        identity_name: name.trim() || null,
        identity_email: email.trim() || null,
        providers: chosen,
        enable_ai: ai,
        mode,
      });
      onDone();
    });

  return (
    <section className="qm-setup-wizard" aria-labelledby="qm-setup-wizard-title">
      <h2 id="qm-setup-wizard-title" className="settings-h2">
        Set up Quillmoor
      </h2>
      <div className="qm-setup-wizard-grid">
        <Field label="Repository roots" hint="One folder a line.">
          <textarea aria-label="Repository roots" rows={2} value={roots} onChange={(e) => setRoots(e.target.value)} />
        </Field>
        <Field label="Your name">
          <input aria-label="Your name" value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Your email">
          <input aria-label="Your email" value={email} onChange={(e) => setEmail(e.target.value)} />
        </Field>
        <Field label="Providers">
          <span className="qm-setup-wizard-providers">
            {providers.map((p) => (
              <label key={p}>
                <input
                  type="checkbox"
                  checked={chosen.includes(p)}
                  onChange={(e) => setChosen(e.target.checked ? [...chosen, p] : chosen.filter((c) => c !== p))}
                />{' '}
                {p}
              </label>
            ))}
          </span>
        </Field>
        <Field label="AI">
          <label>
            <input type="checkbox" checked={ai} onChange={(e) => setAi(e.target.checked)} /> Use AI assistance
          </label>
        </Field>
        <Field label="Experience mode">
          <select aria-label="Experience mode" value={mode} onChange={(e) => setMode(e.target.value)}>
            <option value="beginner">Beginner: more guidance</option>
            <option value="default">Default</option>
            <option value="pro">Pro: fewer prompts</option>
          </select>
        </Field>
      </div>
      <div className="settings-row">
        <Button variant="primary" disabled={busy} onClick={submit}>
          Finish setup
        </Button>
        {onSkip && (
          <Button disabled={busy} onClick={onSkip}>
            Skip
          </Button>
        )}
      </div>
      <ErrorText error={error} />
    </section>
  );
}

/** The wizard shown at start until it is finished or skipped (both end the first-run prompt). */
export function FirstRunWizard() {
  const { config, setConfig } = useApp();
  const [gone, setGone] = useState(false);
  const { error, run } = useAction();
  if (!config || config.first_run_dismissed || gone) return null;
  const dismiss = () =>
    void run(async () => {
      setConfig(await invoke<AppConfig>('dismiss_first_run'));
      setGone(true);
    });
  return (
    <>
      <SetupWizard onDone={dismiss} onSkip={dismiss} />
      <ErrorText error={error} />
    </>
  );
}
