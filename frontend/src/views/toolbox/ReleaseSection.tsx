// The toolbox's release tools: which dependency bots and release tools a repository is set up
// for with its pending change notes; the next version advised from the commit messages since;
// a commit message checked against the conventional form; and Git hooks the toolbox keeps for
// the user (installed, shown and removed without touching hooks the user wrote).
import { useState } from 'react';
import {
  toolboxApi,
  type ChangesetEntry,
  type CommitLintResult,
  type DependencyBotStatus,
  type ManagedHookStatus,
  type ReleasePleaseStatus,
  type SemverAdvice,
} from '../../api/toolbox';
import { Badge, Button, ErrorText, Field, useConfirm } from '../../components/ui';
import { plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { RepoChoice } from './toolParts';

export const hookNames = ['pre-commit', 'commit-msg', 'pre-push', 'prepare-commit-msg', 'post-commit', 'post-merge'];

export default function ReleaseSection() {
  const [repo, setRepo] = useState('');
  return (
    <>
      <section className="tb-section" aria-labelledby="tb-release-repo-title">
        <h2 id="tb-release-repo-title" className="tb-title">
          Release setup
        </h2>
        <RepoChoice value={repo} onChange={setRepo} />
        <StatusPart repo={repo} />
      </section>
      <VersionPart />
      <LintPart />
      <HooksPart repo={repo} />
    </>
  );
}

interface Setup {
  bots: DependencyBotStatus[];
  releasePlease: ReleasePleaseStatus;
  changesets: ChangesetEntry[];
}

function StatusPart({ repo }: { repo: string }) {
  const [setup, setSetup] = useState<Setup | null>(null);
  const act = useAction();
  return (
    <>
      <div className="tb-row">
        <Button
          busy={act.busy}
          disabled={!repo.trim()}
          onClick={() =>
            void act.run(async () => {
              setSetup(null);
              const [bots, releasePlease, changesets] = await Promise.all([
                toolboxApi.dependencyBots(repo),
                toolboxApi.releasePlease(repo),
                toolboxApi.changesets(repo),
              ]);
              setSetup({ bots, releasePlease, changesets });
            })
          }
        >
          Check the release setup
        </Button>
      </div>
      <ErrorText error={act.error} />
      {setup && (
        <div className="tb-form" role="status" aria-label="Release setup">
          <div className="tb-item-head">
            <span>Dependency updates:</span>
            {setup.bots.map((b) =>
              b.config_present ? (
                <Badge key={`${b.source}${b.path}`} tone="ok">
                  {b.source}: {b.path}
                </Badge>
              ) : (
                <Badge key="none">none configured</Badge>
              ),
            )}
          </div>
          <div className="tb-item-head">
            <span>release-please:</span>
            <Badge tone={setup.releasePlease.config_present ? 'ok' : 'neutral'}>
              config {setup.releasePlease.config_present ? 'present' : 'missing'}
            </Badge>
            <Badge tone={setup.releasePlease.manifest_present ? 'ok' : 'neutral'}>
              manifest {setup.releasePlease.manifest_present ? 'present' : 'missing'}
            </Badge>
          </div>
          <span>Pending change notes: {setup.changesets.length === 0 ? 'none' : plural(setup.changesets.length, 'note')}</span>
          {setup.changesets.length > 0 && (
            <ul className="tb-list" aria-label="Change notes">
              {setup.changesets.map((c) => (
                <li key={c.file} className="tb-item">
                  <span className="tb-name">{c.file}</span>
                  {c.front_matter && <pre className="tb-code">{c.front_matter}</pre>}
                  <span>{c.body}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </>
  );
}

function VersionPart() {
  const [current, setCurrent] = useState('');
  const [commits, setCommits] = useState('');
  const [advice, setAdvice] = useState<SemverAdvice | null>(null);
  const act = useAction();
  return (
    <section className="tb-section" aria-labelledby="tb-version-title">
      <h2 id="tb-version-title" className="tb-title">
        Next version
      </h2>
      <form
        className="tb-form"
        aria-label="Version advice"
        onSubmit={(e) => {
          e.preventDefault();
          void act.run(async () =>
            setAdvice(
              await toolboxApi.semverAdvise(
                current,
                commits.split(/\n\s*\n/).map((c) => c.trim()).filter((c) => c !== ''),
              ),
            ),
          );
        }}
      >
        <Field label="Current version">
          <input value={current} onChange={(e) => setCurrent(e.target.value)} placeholder="v1.4.2" spellCheck={false} />
        </Field>
        <Field label="Commit messages since, separated by an empty line">
          <textarea value={commits} onChange={(e) => setCommits(e.target.value)} spellCheck={false} />
        </Field>
        <div className="tb-row">
          <Button type="submit" busy={act.busy}>
            Advise
          </Button>
        </div>
      </form>
      <ErrorText error={act.error} />
      {advice && (
        <div className="tb-form" role="status" aria-label="Version advice">
          <div className="tb-item-head">
            <span>Recommended:</span>
            <strong>{advice.recommended}</strong>
            <span className="tb-muted">({advice.reason})</span>
          </div>
          <span className="tb-muted">
            major {advice.next_major} · minor {advice.next_minor} · patch {advice.next_patch}
          </span>
        </div>
      )}
    </section>
  );
}

function LintPart() {
  const [message, setMessage] = useState('');
  const [result, setResult] = useState<CommitLintResult | null>(null);
  const act = useAction();
  return (
    <section className="tb-section" aria-labelledby="tb-lint-title">
      <h2 id="tb-lint-title" className="tb-title">
        Commit message check
      </h2>
      <form
        className="tb-form"
        aria-label="Commit lint"
        onSubmit={(e) => {
          e.preventDefault();
          void act.run(async () => setResult(await toolboxApi.commitLint(message)));
        }}
      >
        <Field label="Commit message">
          <textarea value={message} onChange={(e) => setMessage(e.target.value)} spellCheck={false} placeholder="feat(parser): support arrays" />
        </Field>
        <div className="tb-row">
          <Button type="submit" busy={act.busy}>
            Check
          </Button>
        </div>
      </form>
      <ErrorText error={act.error} />
      {result && (
        <div className="tb-item-head" role="status" aria-label="Commit lint result">
          {result.ok ? (
            <>
              <Badge tone="ok">conventional</Badge>
              <span>type {result.category}</span>
              {result.scope && <span>scope {result.scope}</span>}
              {result.breaking && <Badge tone="warn">breaking</Badge>}
              <span className="tb-muted">{result.subject}</span>
            </>
          ) : (
            <>
              <Badge tone="danger">not conventional</Badge>
              <span className="tb-error">{result.reason}</span>
            </>
          )}
        </div>
      )}
    </section>
  );
}

function HooksPart({ repo }: { repo: string }) {
  const [hook, setHook] = useState('pre-commit');
  const [command, setCommand] = useState('');
  const [status, setStatus] = useState<ManagedHookStatus | null>(null);
  const act = useAction();
  const confirm = useConfirm();
  const shown = status && status.repo === repo && status.hook === hook ? status : null;
  return (
    <section className="tb-section" aria-labelledby="tb-hooks-title">
      <h2 id="tb-hooks-title" className="tb-title">
        Git hooks
      </h2>
      <p className="tb-muted">The toolbox replaces or removes only hooks it wrote itself; a hook you wrote stays as it is.</p>
      <form
        className="tb-form"
        aria-label="Git hook"
        onSubmit={(e) => {
          e.preventDefault();
          void act.run(async () => setStatus(await toolboxApi.hookInstall(repo, hook, command)));
        }}
      >
        <div className="tb-row">
          <Field label="Hook">
            <input list="tb-hook-names" value={hook} onChange={(e) => setHook(e.target.value)} spellCheck={false} />
          </Field>
          <datalist id="tb-hook-names">
            {hookNames.map((h) => (
              <option key={h} value={h} />
            ))}
          </datalist>
          <Button disabled={!repo.trim() || !hook.trim()} onClick={() => void act.run(async () => setStatus(await toolboxApi.hookStatus(repo, hook)))}>
            Show
          </Button>
        </div>
        <Field label="Command the hook runs" hint="Runs with bash, stopping at the first failing line.">
          <textarea value={command} onChange={(e) => setCommand(e.target.value)} spellCheck={false} placeholder="npm test" />
        </Field>
        <div className="tb-row">
          <Button type="submit" variant="primary" busy={act.busy} disabled={!repo.trim() || !hook.trim() || !command.trim()}>
            Install hook
          </Button>
          <Button
            variant="ghost"
            disabled={!repo.trim() || !hook.trim()}
            onClick={async () => {
              if (!(await confirm({ title: `Remove the ${hook} hook?`, message: 'Only a hook the toolbox wrote is removed.', confirmLabel: 'Remove', danger: true })))
                return;
              await act.run(async () => setStatus(await toolboxApi.hookUninstall(repo, hook)));
            }}
          >
            Remove hook
          </Button>
        </div>
      </form>
      <ErrorText error={act.error} />
      {shown && (
        <div className="tb-form" role="status" aria-label="Hook status">
          <div className="tb-item-head">
            <span className="tb-name">{shown.hook}</span>
            {!shown.installed ? (
              <Badge>not installed</Badge>
            ) : shown.managed ? (
              <Badge tone="ok">kept by the toolbox</Badge>
            ) : (
              <Badge tone="warn">written by you</Badge>
            )}
          </div>
          {shown.content_preview !== null && <pre className="tb-code">{shown.content_preview || '(empty or not readable as text)'}</pre>}
        </div>
      )}
    </section>
  );
}
