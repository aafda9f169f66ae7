// Work across the chosen repositories at once: a text or pattern searched in their tracked
// files (lines with one line of context, counts per repository), and a build, a lint or a smoke
// script run in each of them, one entry per repository in the list's order.
import { useState, type FormEvent } from 'react';
import {
  buildTestApi,
  placeText,
  splitCommand,
  type GrepSummary,
  type LintRunResult,
  type LintRunSummary,
  type RepoRunEntry,
  type RepoSmokeScripts,
  type SmokeRunResult,
  type TestRunResult,
} from '../../api/buildTest';
import { Badge, Button, ErrorText, Field, Spinner, Toggle } from '../../components/ui';
import { plural, tildePath } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { pickedPaths, RepoPicker, usePicked } from '../repos/RepoPicker';
import '../repos/repos.css';
import { useRepoOptions } from '../toolbox/toolParts';
import './buildTest.css';
import '../toolbox/toolbox.css';
import '../toolbox/learning.css';

export default function AcrossReposSection() {
  const { repos, home } = useRepoOptions();
  const [picked, setPicked] = usePicked(repos);
  const [seen, setSeen] = useState(0);
  if (repos.length !== seen) {
    setSeen(repos.length);
    setPicked(new Set(repos.map((r) => r.path)));
  }
  const paths = pickedPaths(repos, picked);
  const name = (path: string) => tildePath(path, home);
  return (
    <>
      <RepoPicker repos={repos} picked={picked} onChange={setPicked} label="Across" />
      <GrepPart paths={paths} name={name} />
      <RunsPart paths={paths} name={name} />
    </>
  );
}

function GrepPart({ paths, name }: { paths: string[]; name: (p: string) => string }) {
  const [query, setQuery] = useState('');
  const [caseInsensitive, setCaseInsensitive] = useState(false);
  const [regex, setRegex] = useState(false);
  const [summary, setSummary] = useState<GrepSummary | null>(null);
  const act = useAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void act.run(async () => {
      setSummary(null);
      setSummary(await buildTestApi.grepSummary(query, paths, caseInsensitive, regex));
    });
  };
  const r = summary?.result;
  return (
    <section className="tb-section" aria-labelledby="bt-grep-title">
      <h2 id="bt-grep-title" className="tb-title">
        Search across repositories
      </h2>
      <form className="tb-row" aria-label="Search across repositories" onSubmit={submit}>
        <Field label="Search for">
          <input value={query} onChange={(e) => setQuery(e.target.value)} spellCheck={false} />
        </Field>
        <span className="bt-row">
          <Toggle checked={caseInsensitive} onChange={setCaseInsensitive} label="Ignore case" />
          <span>Ignore case</span>
        </span>
        <span className="bt-row">
          <Toggle checked={regex} onChange={setRegex} label="Regular expression" />
          <span>Regular expression</span>
        </span>
        <Button type="submit" variant="primary" busy={act.busy} disabled={paths.length === 0 || !query.trim()}>
          Search
        </Button>
      </form>
      {act.busy && <Spinner small label="Searching" />}
      <ErrorText error={act.error} />
      {r && (
        <div role="region" aria-label="Search result">
          <p className="tb-muted" aria-label="Search counts">
            {plural(r.hits.length, 'hit')} in {plural(r.files_scanned, 'file')} of {plural(r.repos_scanned, 'repository', 'repositories')}
            {r.truncated ? ' (stopped at 500 hits; there may be more)' : ''}
          </p>
          {summary.hits_per_repo.length > 0 && (
            <ul className="bt-row bt-hits" aria-label="Hits per repository">
              {summary.hits_per_repo.map(([repo, n]) => (
                <li key={repo}>
                  <Badge>{`${name(repo)}: ${n}`}</Badge>
                </li>
              ))}
            </ul>
          )}
          <ul className="tb-list" aria-label="Search hits">
            {r.hits.map((h, i) => (
              <li key={i} className="tb-item">
                <div className="tb-item-head">
                  <code className="tb-name">{placeText(h.path, h.line)}</code>
                  <span className="tb-muted">{name(h.repo)}</span>
                </div>
                <pre className="bt-pre">
                  {h.before.map((l) => (
                    <span key="b" className="bt-hit-context">
                      {l}
                      {'\n'}
                    </span>
                  ))}
                  <strong>{h.text}</strong>
                  {h.after.map((l) => (
                    <span key="a" className="bt-hit-context">
                      {'\n'}
                      {l}
                    </span>
                  ))}
                </pre>
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}

type Outcome =
  | { kind: 'build'; entries: RepoRunEntry<TestRunResult>[] }
  | { kind: 'lint'; summary: LintRunSummary }
  | { kind: 'smoke'; entries: RepoRunEntry<SmokeRunResult>[] };

function RunsPart({ paths, name }: { paths: string[]; name: (p: string) => string }) {
  const [buildCmd, setBuildCmd] = useState('make');
  const [lintCmd, setLintCmd] = useState('');
  const [scripts, setScripts] = useState<RepoSmokeScripts[] | null>(null);
  const [script, setScript] = useState('');
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const act = useAction();
  const go = (work: () => Promise<Outcome>) =>
    void act.run(async () => {
      setOutcome(null);
      setOutcome(await work());
    });
  const scriptNames = [...new Set((scripts ?? []).flatMap((s) => s.scripts.map((x) => x.name)))].sort();
  return (
    <section className="tb-section" aria-labelledby="bt-runs-title">
      <h2 id="bt-runs-title" className="tb-title">
        Build, lint and smoke-test across repositories
      </h2>
      <p className="tb-muted">Each repository runs in its own folder; as many at once as the worker pool allows.</p>
      <div className="tb-row">
        <Field label="Build command">
          <input value={buildCmd} onChange={(e) => setBuildCmd(e.target.value)} spellCheck={false} />
        </Field>
        <Button busy={act.busy} disabled={paths.length === 0 || !buildCmd.trim()} onClick={() => go(async () => ({ kind: 'build', entries: await buildTestApi.build(paths, splitCommand(buildCmd)) }))}>
          Build all
        </Button>
      </div>
      <div className="tb-row">
        <Field label="Lint command">
          <input value={lintCmd} onChange={(e) => setLintCmd(e.target.value)} placeholder="npx eslint ." spellCheck={false} />
        </Field>
        <Button busy={act.busy} disabled={paths.length === 0 || !lintCmd.trim()} onClick={() => go(async () => ({ kind: 'lint', summary: await buildTestApi.lintAll(paths, splitCommand(lintCmd), false) }))}>
          Lint all
        </Button>
        <Button busy={act.busy} disabled={paths.length === 0 || !lintCmd.trim()} onClick={() => go(async () => ({ kind: 'lint', summary: await buildTestApi.lintAll(paths, splitCommand(lintCmd), true) }))}>
          Lint and fix all
        </Button>
      </div>
      <div className="tb-row">
        <Button
          busy={act.busy}
          disabled={paths.length === 0}
          onClick={() =>
            void act.run(async () => {
              const listed = await buildTestApi.smokeList(paths);
              setScripts(listed);
              const first = listed.flatMap((s) => s.scripts.map((x) => x.name)).sort()[0];
              setScript((s) => s || first || '');
            })
          }
        >
          Find smoke scripts
        </Button>
        {scripts && scriptNames.length === 0 && <span className="tb-muted">No scripts/smoke folder holds a script.</span>}
        {scriptNames.length > 0 && (
          <>
            <Field label="Smoke script">
              <select value={script} onChange={(e) => setScript(e.target.value)}>
                {scriptNames.map((n) => (
                  <option key={n} value={n}>
                    {n}
                  </option>
                ))}
              </select>
            </Field>
            <Button busy={act.busy} disabled={!script} onClick={() => go(async () => ({ kind: 'smoke', entries: await buildTestApi.smokeRun(paths, script) }))}>
              Run smoke script
            </Button>
          </>
        )}
      </div>
      {act.busy && <Spinner small label="Running in each repository" />}
      <ErrorText error={act.error} />
      {outcome && <OutcomeList outcome={outcome} name={name} />}
    </section>
  );
}

function exitText(code: number | null) {
  return code === null ? 'ended by a signal' : `exit ${code}`;
}

function OutcomeList({ outcome, name }: { outcome: Outcome; name: (p: string) => string }) {
  const entries: RepoRunEntry<unknown>[] = outcome.kind === 'lint' ? outcome.summary.entries : outcome.entries;
  return (
    <div role="region" aria-label="Results per repository">
      {outcome.kind === 'lint' && (
        <p aria-label="Lint totals">
          {plural(outcome.summary.total_errors, 'error')}, {plural(outcome.summary.total_warnings, 'warning')} in all
        </p>
      )}
      <ul className="tb-list">
        {entries.map((e, i) => (
          <li key={i} className="tb-item" aria-label={`Result for ${name(e.repo)}`}>
            <div className="tb-item-head">
              <Badge tone={e.ok ? 'ok' : 'danger'}>{e.ok ? 'ok' : 'failed'}</Badge>
              <span className="tb-name">{name(e.repo)}</span>
              {outcome.kind === 'build' && e.result !== null && (
                <span className="tb-muted">
                  {exitText((e.result as TestRunResult).exit_code)} · {((e.result as TestRunResult).duration_ms / 1000).toFixed(1)} s
                </span>
              )}
              {outcome.kind === 'lint' && e.result !== null && (
                <span className="tb-muted">
                  {plural((e.result as LintRunResult).error_count, 'error')},{' '}
                  {plural((e.result as LintRunResult).warning_count, 'warning')}
                </span>
              )}
              {outcome.kind === 'smoke' && e.result !== null && (
                <span className="tb-muted">
                  {exitText((e.result as SmokeRunResult).exit_code)} · {((e.result as SmokeRunResult).duration_ms / 1000).toFixed(1)} s
                </span>
              )}
            </div>
            {e.error && <ErrorText error={e.error} />}
            {e.result !== null && outcome.kind !== 'lint' && (
              <details className="bt-details">
                <summary>Output</summary>
                <pre className="bt-pre">{(e.result as TestRunResult | SmokeRunResult).stdout_tail}</pre>
                <pre className="bt-pre bt-stderr">{(e.result as TestRunResult | SmokeRunResult).stderr_tail}</pre>
              </details>
            )}
            {outcome.kind === 'lint' && e.result !== null && (
              <ul className="bt-list" aria-label={`Findings in ${name(e.repo)}`}>
                {(e.result as LintRunResult).findings.slice(0, 50).map((f, j) => (
                  <li key={j} className="bt-item">
                    <Badge>{f.severity}</Badge>
                    <code>{placeText(f.file, f.line, f.column)}</code>
                    <span>{f.message}</span>
                  </li>
                ))}
              </ul>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}
