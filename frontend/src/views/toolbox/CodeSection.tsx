// The toolbox's code tools: searching one repository (text, symbols, a pattern) with the index
// files it keeps; replacing a literal text across repositories after a preview of every file and
// line it changes; running a codemod program; and what the repository's tests look like (tests
// beside changed files, snapshot files, a file's coverage).
import { useState, type FormEvent } from 'react';
import {
  toolboxApi,
  type CodeIntelStatus,
  type CodemodRunResult,
  type CodemodTool,
  type CodeSearchHit,
  type CodeSymbolHit,
  type CoverageOverlay,
  type RefactorChange,
  type SearchMode,
  type TestImpactResult,
  type TestSnapshotFile,
} from '../../api/toolbox';
import { Badge, Button, ErrorText, Field } from '../../components/ui';
import { plural, tildePath } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { pickedPaths, RepoPicker, usePicked } from '../repos/RepoPicker';
import '../repos/repos.css';
import { linesOf, RepoChoice, RunOutput, useRepoOptions } from './toolParts';

export const codemodTools: CodemodTool[] = ['comby', 'ast-grep', 'jscodeshift', 'gritql'];

export default function CodeSection() {
  const [repo, setRepo] = useState('');
  return (
    <>
      <SearchPart repo={repo} setRepo={setRepo} />
      <RefactorPart />
      <CodemodPart repo={repo} />
      <TestsPart repo={repo} />
    </>
  );
}

function SearchPart({ repo, setRepo }: { repo: string; setRepo: (r: string) => void }) {
  const [mode, setMode] = useState<SearchMode>('text');
  const [query, setQuery] = useState('');
  const [limit, setLimit] = useState(200);
  const [hits, setHits] = useState<(CodeSearchHit | CodeSymbolHit)[] | null>(null);
  const [intel, setIntel] = useState<CodeIntelStatus | null>(null);
  const act = useAction();
  const intelAct = useAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void act.run(async () => {
      setHits(null);
      const search = mode === 'text' ? toolboxApi.searchText : mode === 'symbol' ? toolboxApi.searchSymbols : toolboxApi.searchPattern;
      setHits(await search(repo, query, limit));
    });
  };
  return (
    <section className="tb-section" aria-labelledby="tb-search-title">
      <h2 id="tb-search-title" className="tb-title">
        Code search
      </h2>
      <RepoChoice value={repo} onChange={setRepo} />
      <form className="tb-row" aria-label="Code search" onSubmit={submit}>
        <Field label="Search for">
          <input value={query} onChange={(e) => setQuery(e.target.value)} spellCheck={false} />
        </Field>
        <Field label="As">
          <select value={mode} onChange={(e) => setMode(e.target.value as SearchMode)}>
            <option value="text">Text</option>
            <option value="symbol">Declared name</option>
            <option value="pattern">Pattern</option>
          </select>
        </Field>
        <Field label="At most">
          <input type="number" min={1} max={100000} value={limit} onChange={(e) => setLimit(Math.max(1, Number(e.target.value) || 1))} />
        </Field>
        <Button type="submit" variant="primary" busy={act.busy} disabled={!repo.trim()}>
          Search
        </Button>
        <Button
          busy={intelAct.busy}
          disabled={!repo.trim()}
          onClick={() => void intelAct.run(async () => setIntel(await toolboxApi.codeIntel(repo)))}
        >
          Index files
        </Button>
      </form>
      {act.busy && <p className="tb-muted">Searching…</p>}
      <ErrorText error={act.error ?? intelAct.error} />
      {hits && hits.length === 0 && <p className="tb-muted">No line found.</p>}
      {hits && hits.length > 0 && (
        <>
          <p className="tb-muted">
            {plural(hits.length, 'hit')}
            {hits.length >= limit ? ' (the limit; there may be more)' : ''}
          </p>
          <ul className="tb-list" aria-label="Search hits">
            {hits.map((h, i) => (
              <li key={i} className="tb-item">
                <div className="tb-item-head">
                  {'kind' in h && <Badge tone="info">{h.kind}</Badge>}
                  {'name' in h && <span className="tb-name">{h.name}</span>}
                  <code className="tb-muted">
                    {h.file}:{h.line}
                  </code>
                </div>
                <code>{h.preview}</code>
              </li>
            ))}
          </ul>
        </>
      )}
      {intel && (
        <div className="tb-form" role="status" aria-label="Index files">
          <span className="tb-muted">
            LSIF: {intel.lsif_files.length ? intel.lsif_files.join(', ') : 'none'} · SCIP:{' '}
            {intel.scip_files.length ? intel.scip_files.join(', ') : 'none'} · full-text index:{' '}
            {intel.tantivy_index_path ?? 'none'}
          </span>
        </div>
      )}
    </section>
  );
}

interface Preview {
  key: string;
  changes: RefactorChange[];
}

function RefactorPart() {
  const { repos, home } = useRepoOptions();
  const [picked, setPicked] = usePicked(repos);
  const [find, setFind] = useState('');
  const [replace, setReplace] = useState('');
  const [glob, setGlob] = useState('');
  const [preview, setPreview] = useState<Preview | null>(null);
  const [applied, setApplied] = useState<number | null>(null);
  const act = useAction();
  // The picker starts with every repository once the list is known.
  const [seen, setSeen] = useState(0);
  if (repos.length !== seen) {
    setSeen(repos.length);
    setPicked(new Set(repos.map((r) => r.path)));
  }
  const paths = pickedPaths(repos, picked);
  const key = JSON.stringify([paths, find, replace, glob]);
  const current = preview !== null && preview.key === key;
  const files = preview?.changes.length ?? 0;
  const occurrences = preview?.changes.reduce((n, c) => n + c.replacements, 0) ?? 0;
  const run = (e?: FormEvent) => {
    e?.preventDefault();
    void act.run(async () => {
      setApplied(null);
      setPreview(null);
      setPreview({ key, changes: await toolboxApi.refactorPreview(paths, find, replace, glob.trim() || null) });
    });
  };
  return (
    <section className="tb-section" aria-labelledby="tb-refactor-title">
      <h2 id="tb-refactor-title" className="tb-title">
        Refactor across repositories
      </h2>
      <p className="tb-muted">Replaces a literal text in every text file that holds it. Preview first: only the previewed change can be applied.</p>
      <form className="tb-row" aria-label="Refactor" onSubmit={run}>
        <Field label="Find">
          <input value={find} onChange={(e) => setFind(e.target.value)} spellCheck={false} />
        </Field>
        <Field label="Replace with">
          <input value={replace} onChange={(e) => setReplace(e.target.value)} spellCheck={false} />
        </Field>
        <Field label="Files ending in" hint="For example *.ts; empty for every file.">
          <input value={glob} onChange={(e) => setGlob(e.target.value)} spellCheck={false} placeholder="*.ts" />
        </Field>
        <Button type="submit" busy={act.busy && !current} disabled={paths.length === 0 || act.busy}>
          Preview
        </Button>
      </form>
      <RepoPicker repos={repos} picked={picked} onChange={setPicked} label="In" disabled={act.busy} />
      <ErrorText error={act.error} />
      {preview && !current && <p className="tb-muted">The text or the repositories changed: preview again.</p>}
      {applied !== null && (
        <p className="tb-ok" role="status" aria-label="Refactor outcome">
          Rewrote {plural(applied, 'file')}.
        </p>
      )}
      {preview && current && applied === null && (
        <section aria-label="Refactor preview" className="tb-form">
          {files === 0 ? (
            <p className="tb-muted">No file holds “{find}”.</p>
          ) : (
            <>
              <div className="tb-item-head">
                <span>
                  {plural(occurrences, 'occurrence')} in {plural(files, 'file')}
                </span>
                <span className="tb-grow" />
                <Button
                  variant="primary"
                  busy={act.busy}
                  disabled={act.busy}
                  onClick={() =>
                    void act.run(async () => {
                      setApplied(await toolboxApi.refactorApply(paths, find, replace, glob.trim() || null));
                    })
                  }
                >
                  Apply to {plural(files, 'file')}
                </Button>
              </div>
              <ul className="tb-list" aria-label="Files to change">
                {preview.changes.map((c) => (
                  <li key={`${c.repo}\u0000${c.file}`} className="tb-item">
                    <div className="tb-item-head">
                      <span className="tb-name">{c.file}</span>
                      <span className="tb-muted">{tildePath(c.repo, home)}</span>
                      <Badge>{plural(c.replacements, 'occurrence')}</Badge>
                    </div>
                    {c.sample_before !== null ? (
                      <pre className="tb-code tb-diff">
                        <span className="tb-del">- {c.sample_before}</span>
                        {'\n'}
                        <span className="tb-add">+ {c.sample_after}</span>
                      </pre>
                    ) : (
                      <p className="tb-muted">The text spans a line break here.</p>
                    )}
                  </li>
                ))}
              </ul>
            </>
          )}
        </section>
      )}
    </section>
  );
}

function CodemodPart({ repo }: { repo: string }) {
  const [tool, setTool] = useState<CodemodTool>('comby');
  const [args, setArgs] = useState('');
  const [result, setResult] = useState<CodemodRunResult | null>(null);
  const act = useAction();
  return (
    <section className="tb-section" aria-labelledby="tb-codemod-title">
      <h2 id="tb-codemod-title" className="tb-title">
        Codemods
      </h2>
      <form
        className="tb-form"
        aria-label="Codemod"
        onSubmit={(e) => {
          e.preventDefault();
          void act.run(async () => {
            setResult(null);
            setResult(await toolboxApi.codemod(tool, repo, linesOf(args)));
          });
        }}
      >
        <div className="tb-row">
          <Field label="Tool">
            <select value={tool} onChange={(e) => setTool(e.target.value as CodemodTool)}>
              {codemodTools.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
          </Field>
          <Button type="submit" variant="primary" busy={act.busy} disabled={!repo.trim()}>
            Run in the repository
          </Button>
        </div>
        <Field label="Arguments, one per line" hint="The whole invocation: pattern, rewrite, paths and flags.">
          <textarea value={args} onChange={(e) => setArgs(e.target.value)} spellCheck={false} />
        </Field>
      </form>
      {act.busy && <p className="tb-muted">Running {tool}… (stopped after 60 minutes)</p>}
      <ErrorText error={act.error} />
      {result && <RunOutput label={`${result.tool} run`} command={result.command} exitCode={result.exit_code} stdout={result.stdout} stderr={result.stderr} />}
    </section>
  );
}

function TestsPart({ repo }: { repo: string }) {
  const [changed, setChanged] = useState('');
  const [impact, setImpact] = useState<TestImpactResult | null>(null);
  const [snapshots, setSnapshots] = useState<TestSnapshotFile[] | null>(null);
  const [file, setFile] = useState('');
  const [coverage, setCoverage] = useState<CoverageOverlay | null>(null);
  const act = useAction();
  return (
    <section className="tb-section" aria-labelledby="tb-tests-title">
      <h2 id="tb-tests-title" className="tb-title">
        Tests
      </h2>
      <form
        className="tb-form"
        aria-label="Test impact"
        onSubmit={(e) => {
          e.preventDefault();
          void act.run(async () => setImpact(await toolboxApi.testImpact(repo, linesOf(changed))));
        }}
      >
        <Field label="Changed files, one per line">
          <textarea value={changed} onChange={(e) => setChanged(e.target.value)} spellCheck={false} />
        </Field>
        <div className="tb-row">
          <Button type="submit" disabled={!repo.trim()}>
            Suggest tests
          </Button>
          <Button disabled={!repo.trim()} onClick={() => void act.run(async () => setSnapshots(await toolboxApi.snapshots(repo)))}>
            List snapshot files
          </Button>
        </div>
      </form>
      {impact && (
        <div role="status" aria-label="Suggested tests">
          {impact.suggested_tests.length === 0 ? (
            <p className="tb-muted">No test file sits beside these files by name.</p>
          ) : (
            <ul className="tb-list">
              {impact.suggested_tests.map((t) => (
                <li key={t} className="tb-item">
                  <code>{t}</code>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {snapshots && (
        <div role="status" aria-label="Snapshot files">
          {snapshots.length === 0 ? (
            <p className="tb-muted">No snapshot file.</p>
          ) : (
            <ul className="tb-list">
              {snapshots.map((s) => (
                <li key={s.path} className="tb-item tb-item-head">
                  <code>{s.path}</code>
                  <Badge>{s.framework}</Badge>
                  <span className="tb-muted">{plural(s.size, 'byte')}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      <form
        className="tb-row"
        aria-label="Coverage"
        onSubmit={(e) => {
          e.preventDefault();
          void act.run(async () => setCoverage(await toolboxApi.coverage(repo, file)));
        }}
      >
        <Field label="Coverage of the file" hint="As the LCOV tracefile names it, or its end: src/main.rs">
          <input value={file} onChange={(e) => setFile(e.target.value)} spellCheck={false} />
        </Field>
        <Button type="submit" disabled={!repo.trim()}>
          Read coverage
        </Button>
      </form>
      <ErrorText error={act.error} />
      {coverage && (
        <p className="tb-muted" role="status" aria-label="Coverage of the file">
          {coverage.total_lines === 0
            ? 'No line of this file is recorded in the tracefile (or there is none).'
            : `${coverage.covered_lines} of ${coverage.total_lines} lines covered (${Math.round((100 * coverage.covered_lines) / coverage.total_lines)}%)` +
              (coverage.uncovered_lines.length ? `; not covered: ${coverage.uncovered_lines.join(', ')}` : '')}
        </p>
      )}
    </section>
  );
}
