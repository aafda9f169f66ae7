// The setup wizard: the folders searched for repositories, the name and e-mail address Git makes
// commits with, the forges and AI the user works with, and how much guidance they want. It opens
// on what is set up already (the searched folders, the answers given before or else Git's global
// identity, the connected forge accounts, the AI provider in use, the current experience mode).
// Finish applies the answers (the folders are saved and searched at once, the identity goes to
// Git's global settings, the experience mode takes effect) and records them; forge accounts and
// AI keys are connected in place, with the same forms as in Settings.
import { useState } from 'react';
import { chosenAiChoice, choiceText, noAiProvider } from '../../api/aiAsk';
import { accessApi, type ExperienceMode, type WizardAnswers } from '../../api/access';
import { api } from '../../api/commands';
import type { AppConfig, ForgeKind, StartupChecks } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner } from '../../components/ui';
import { errorText, tildePath } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { useApp } from '../../state/app';
import { useHome } from '../../state/repos';
import { accountKinds, providerLabel } from '../forge/forgeShared';
import { KeyForm } from '../settings/AiProvidersSection';
import { AddWithToken } from '../settings/ForgeAccountsSection';
import { cleanPath, PathAdder, PathList } from '../settings/FoldersSection';
import './onboarding.css';
import '../settings/settings.css';

/** The forges the wizard asks about, with the public host an account is added on. */
const forges: { id: ForgeKind; host: string }[] = [
  { id: 'github', host: 'github.com' },
  { id: 'gitlab', host: 'gitlab.com' },
  { id: 'gitea', host: '' },
  { id: 'bitbucket', host: 'bitbucket.org' },
];

const modes: { id: ExperienceMode; label: string }[] = [
  { id: 'beginner', label: 'Beginner: more guidance' },
  { id: 'default', label: 'Default' },
  { id: 'pro', label: 'Pro: fewer prompts' },
];

/** What the wizard opens on; a part that could not be read is null, with its failure. */
interface WizardStart {
  answers: WizardAnswers | null;
  checks: StartupChecks | null;
  mode: ExperienceMode | null;
  errors: string[];
}

async function loadStart(): Promise<WizardStart> {
  const [answers, checks, mode] = await Promise.allSettled([accessApi.wizard(), api.startupChecks(), accessApi.currentMode()]);
  const value = <T,>(r: PromiseSettledResult<T>): T | null => (r.status === 'fulfilled' ? r.value : null);
  const errors = [answers, checks, mode].flatMap((r) => (r.status === 'rejected' ? [errorText(r.reason)] : []));
  return { answers: value(answers), checks: value(checks), mode: value(mode), errors };
}

function unique(list: string[]): string[] {
  return list.filter((item, i) => list.indexOf(item) === i);
}

export function SetupWizard({
  onDone,
  onSkip,
  skipLabel = 'Skip for now',
  intro,
  ownScreen = false,
}: {
  onDone: () => void | Promise<void>;
  onSkip?: () => void;
  skipLabel?: string;
  intro?: string;
  /** On a screen of its own its title is the page's first-level heading; in Settings, below it. */
  ownScreen?: boolean;
}) {
  const { config } = useApp();
  const Title = ownScreen ? 'h1' : 'h2';
  const start = useAsync(loadStart, []);
  if (!config || !start.data) {
    return (
      <section className="qm-setup-wizard" aria-labelledby="qm-setup-wizard-title">
        <Title id="qm-setup-wizard-title" className="settings-h2">
          Set up Quillmoor
        </Title>
        {start.error ? <ErrorText error={start.error} /> : <Spinner label="Reading what is set up already" />}
      </section>
    );
  }
  return <WizardForm config={config} start={start.data} onDone={onDone} onSkip={onSkip} skipLabel={skipLabel} intro={intro} Title={Title} />;
}

function WizardForm({
  config,
  start,
  onDone,
  onSkip,
  skipLabel,
  intro,
  Title,
}: {
  config: AppConfig;
  start: WizardStart;
  onDone: () => void | Promise<void>;
  onSkip?: () => void;
  skipLabel: string;
  intro?: string;
  Title: 'h1' | 'h2';
}) {
  // The settings as they are when Finish is pressed, not when the wizard opened.
  const { config: current, saveConfig } = useApp();
  const home = useHome();
  const saved = start.answers;
  const git = start.checks;
  // Folders searched already come first; folders named in an earlier run of the wizard that were
  // never searched are offered again.
  const [roots, setRoots] = useState<string[]>(() =>
    unique([...config.roots, ...(saved?.roots ?? []).map((r) => cleanPath(r)).filter((r): r is string => !!r)]),
  );
  const [rootError, setRootError] = useState<string | null>(null);
  // Answers given before win; without them, what Git already knows.
  const [name, setName] = useState(saved?.identity_name || git?.identity_name || '');
  const [email, setEmail] = useState(saved?.identity_email || git?.identity_email || '');
  // Said while a field still holds what Git knows.
  const nameFromGit = !saved?.identity_name && !!git?.identity_name && name === git.identity_name;
  const emailFromGit = !saved?.identity_email && !!git?.identity_email && email === git.identity_email;
  const [chosen, setChosen] = useState<string[]>(saved?.providers ?? []);
  const [ai, setAi] = useState(saved?.enable_ai ?? false);
  const [mode, setMode] = useState<string>(start.mode ?? saved?.mode ?? 'default');
  const [identityError, setIdentityError] = useState<string | null>(null);
  const [foldersError, setFoldersError] = useState<string | null>(null);
  const { busy, error, run } = useAction();

  const addRoot = async (text: string) => {
    setRootError(null);
    const path = cleanPath(text, home);
    if (!path) {
      setRootError('Give a full folder path, starting with "/" or "~".');
      return false;
    }
    if (roots.includes(path)) {
      setRootError(`${tildePath(path, home)} is in the list already.`);
      return false;
    }
    setRoots([...roots, path]);
    return true;
  };
  const chooseRoot = async () => {
    try {
      const picked = await api.pickFolder('Folder with repositories');
      if (picked) await addRoot(picked);
    } catch (e) {
      setRootError(errorText(e));
    }
  };

  const finish = () =>
    void run(async () => {
      setIdentityError(null);
      setFoldersError(null);
      // Each answer is applied in turn; the first that fails stops Finish with its reason under
      // its part, and what was applied before it stays applied (Finish again does not redo it).
      const typedName = name.trim();
      const typedEmail = email.trim();
      const identityChanged = typedName !== (git?.identity_name ?? '') || typedEmail !== (git?.identity_email ?? '');
      if ((typedName || typedEmail) && identityChanged) {
        try {
          await api.gitGlobalIdentitySet(name, email);
        } catch (e) {
          setIdentityError(errorText(e));
          throw 'Your name and email were not saved to Git; nothing else was changed.';
        }
      }
      const now = current ?? config;
      if (roots.length !== now.roots.length || roots.some((r, i) => r !== now.roots[i])) {
        try {
          await saveConfig({ ...now, roots });
        } catch (e) {
          setFoldersError(errorText(e));
          throw 'The folders were not saved; try again.';
        }
      }
      await accessApi.submitWizard({
        roots,
        identity_name: typedName || null,
        identity_email: typedEmail || null,
        providers: chosen,
        enable_ai: ai,
        mode,
      });
      await onDone();
    });

  return (
    <section className="qm-setup-wizard" aria-labelledby="qm-setup-wizard-title">
      <Title id="qm-setup-wizard-title" className="settings-h2">
        Set up Quillmoor
      </Title>
      {intro && <p className="settings-muted">{intro}</p>}
      {start.errors.map((e) => (
        <ErrorText key={e} error={e} />
      ))}
      <div className="qm-setup-wizard-steps">
        <fieldset className="qm-setup-step" aria-label="Folders with repositories">
          <legend className="settings-h3">Folders with repositories</legend>
          <p className="settings-muted">Every Git repository under these folders is listed, down to {config.max_depth} levels.</p>
          <PathList paths={roots} home={home} onRemove={(p) => setRoots(roots.filter((r) => r !== p))} label="Folders to search" busy={busy} />
          <PathAdder label="Folder to search" placeholder="~/code" busy={busy} onAdd={addRoot} onChoose={() => void chooseRoot()} />
          <ErrorText error={rootError ?? foldersError} />
        </fieldset>

        <fieldset className="qm-setup-step" aria-label="Your identity">
          <legend className="settings-h3">Who you commit as</legend>
          {git && git.git_version === null && (
            <p className="qm-error" role="alert">
              Git was not found on this computer. Install Git to make commits; your name and email are saved to Git then.
            </p>
          )}
          <div className="qm-setup-wizard-pair">
            <Field label="Your name" hint={nameFromGit ? "From Git's global settings." : undefined}>
              <input aria-label="Your name" autoComplete="name" value={name} onChange={(e) => setName(e.target.value)} />
            </Field>
            <Field label="Your email" hint={emailFromGit ? "From Git's global settings." : undefined}>
              <input aria-label="Your email" autoComplete="email" value={email} onChange={(e) => setEmail(e.target.value)} />
            </Field>
          </div>
          <ErrorText error={identityError} />
        </fieldset>

        <ForgesStep chosen={chosen} onChosen={setChosen} />

        <AiStep enabled={ai} onEnabled={setAi} />

        <fieldset className="qm-setup-step" aria-label="Guidance">
          <legend className="settings-h3">Guidance</legend>
          <Field label="Experience mode">
            <select aria-label="Experience mode" value={mode} onChange={(e) => setMode(e.target.value)}>
              {!modes.some((m) => m.id === mode) && <option value={mode}>{mode}</option>}
              {modes.map((m) => (
                <option key={m.id} value={m.id}>
                  {m.label}
                </option>
              ))}
            </select>
          </Field>
        </fieldset>
      </div>
      <div className="qm-setup-wizard-actions">
        <ErrorText error={error} />
        <div className="settings-row">
          <Button variant="primary" busy={busy} onClick={finish}>
            Finish setup
          </Button>
          {onSkip && (
            <Button disabled={busy} onClick={onSkip}>
              {skipLabel}
            </Button>
          )}
        </div>
      </div>
    </section>
  );
}

/** The forges worked with: each shows the accounts connected to it, and a chosen one without
 * any offers the token form of Settings → Forge accounts. */
function ForgesStep({ chosen, onChosen }: { chosen: string[]; onChosen: (next: string[]) => void }) {
  const health = useAsync(() => api.forgeAccountsHealth(), []);
  const [connecting, setConnecting] = useState<ForgeKind | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const accounts = health.data ?? [];
  return (
    <fieldset className="qm-setup-step" aria-label="Forges">
      <legend className="settings-h3">Forges you work with</legend>
      <ul className="qm-setup-forges">
        {forges.map((f) => {
          const connected = accounts.filter((h) => h.account.provider === f.id);
          const on = chosen.includes(f.id);
          return (
            <li key={f.id}>
              <label>
                <input
                  type="checkbox"
                  checked={on}
                  onChange={(e) => onChosen(e.target.checked ? [...chosen, f.id] : chosen.filter((c) => c !== f.id))}
                />{' '}
                {providerLabel(f.id)}
              </label>
              {connected.length > 0 ? (
                <Badge tone="ok">
                  Connected: {connected.map((h) => `${h.account.username || h.account.label} on ${h.account.host}`).join(', ')}
                </Badge>
              ) : (
                health.data && <span className="settings-muted">not connected</span>
              )}
              {on && connected.length === 0 && health.data && accountKinds.includes(f.id) && connecting !== f.id && (
                <Button small variant="ghost" onClick={() => setConnecting(f.id)}>
                  Connect {providerLabel(f.id)}…
                </Button>
              )}
              {on && connected.length === 0 && !accountKinds.includes(f.id) && (
                <span className="settings-muted">Its host and token are added under Settings › Forge hosts.</span>
              )}
            </li>
          );
        })}
      </ul>
      {connecting && (
        <div className="settings-card">
          <AddWithToken
            key={connecting}
            title={`Connect ${providerLabel(connecting)}`}
            initialProvider={connecting}
            initialHost={forges.find((f) => f.id === connecting)?.host ?? ''}
            takenIds={accounts.map((h) => h.account.id)}
            onAdded={async (text) => {
              setNotice(text);
              setConnecting(null);
              await health.reload();
            }}
          />
          <Button small variant="ghost" onClick={() => setConnecting(null)}>
            Not now
          </Button>
        </div>
      )}
      {notice && (
        <p className="settings-muted" role="status">
          {notice}
        </p>
      )}
      <ErrorText error={health.error} />
    </fieldset>
  );
}

/** Whether to use AI, with the provider AI features would ask now; with none ready, a key can be
 * stored for one of the providers that take one. */
function AiStep({ enabled, onEnabled }: { enabled: boolean; onEnabled: (on: boolean) => void }) {
  const choice = useAsync(() => chosenAiChoice(), []);
  const providers = useAsync(() => api.aiProviders(), []);
  const keyed = (providers.data ?? []).filter((p) => p.accepts_vault_key);
  const [keyFor, setKeyFor] = useState<string>('');
  const keyProvider = keyed.find((p) => p.id === keyFor) ?? keyed[0];
  const display = choice.data ? (providers.data?.find((p) => p.id === choice.data!.provider)?.display ?? choice.data.provider) : null;
  return (
    <fieldset className="qm-setup-step" aria-label="AI">
      <legend className="settings-h3">AI</legend>
      <label>
        <input type="checkbox" checked={enabled} onChange={(e) => onEnabled(e.target.checked)} /> Use AI assistance
      </label>
      <p className="settings-muted" role="status" aria-label="AI provider in use">
        {choice.loading && !choice.data ? <Spinner small label="Finding the AI provider in use" /> : choice.data && display ? choiceText(choice.data, display) : choice.error ? null : noAiProvider}
      </p>
      <ErrorText error={choice.error ?? providers.error} />
      {enabled && !choice.loading && !choice.data && keyProvider && (
        <div className="qm-setup-wizard-pair">
          <Field label="Provider">
            <select aria-label="Provider for the key" value={keyProvider.id} onChange={(e) => setKeyFor(e.target.value)}>
              {keyed.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.display}
                </option>
              ))}
            </select>
          </Field>
          <KeyForm
            key={keyProvider.id}
            provider={keyProvider}
            onChanged={() => {
              void choice.reload();
              void providers.reload();
            }}
          />
        </div>
      )}
    </fieldset>
  );
}

/** The first start: the wizard on a screen of its own until it is finished or skipped, both of
 * which end the first run. */
export function FirstRunScreen() {
  const { setConfig } = useApp();
  const { error, run } = useAction();
  const dismiss = () => run(async () => setConfig(await api.dismissFirstRun()));
  return (
    <div className="qm-first-run">
      <header className="qm-first-run-brand">
        <img src="/icon.svg" alt="" width={28} height={28} />
        <span>Quillmoor</span>
      </header>
      <main className="qm-first-run-body">
        <SetupWizard
          ownScreen
          intro="A few answers and your repositories are listed. Everything here can be changed later in Settings."
          onDone={async () => {
            await dismiss();
          }}
          onSkip={() => void dismiss()}
        />
        <ErrorText error={error} />
      </main>
    </div>
  );
}
