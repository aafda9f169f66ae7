// The toolbox's infrastructure tools for one repository: its CI setup with a job tried on this
// machine, container images scanned and built, the build caches in use, the tasks of its task
// runners, its infrastructure-as-code files with a tool run on them (a run that changes
// something is confirmed first), and the environment managers it is set up for. Runs of the
// repository's own definitions need the user's trust in the repository.
import { useState } from 'react';
import {
  toolboxApi,
  type BuildCacheStatus,
  type CiConfigSummary,
  type CiKind,
  type ContainerBuildResult,
  type EnvStatus,
  type IacFinding,
  type IacKind,
  type IacRunResult,
  type ImageScanResult,
  type MonorepoTask,
} from '../../api/toolbox';
import { Badge, Button, ErrorText, Field, useConfirm } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { RepoChoice, RunOutput } from './toolParts';

const longRun = 'Running… (stopped after 60 minutes)';

export const iacKinds: { kind: IacKind; label: string; changes: boolean; defaultPath?: string }[] = [
  { kind: 'terraform-plan', label: 'terraform plan', changes: false },
  { kind: 'pulumi-preview', label: 'pulumi preview', changes: false },
  { kind: 'ansible-run', label: 'ansible-playbook', changes: true, defaultPath: 'playbook.yml' },
  { kind: 'k8s-apply', label: 'kubectl apply -f', changes: true, defaultPath: '.' },
];

export default function InfraSection() {
  const [repo, setRepo] = useState('');
  return (
    <>
      <section className="tb-section" aria-labelledby="tb-infra-repo-title">
        <h2 id="tb-infra-repo-title" className="tb-title">
          Repository
        </h2>
        <RepoChoice value={repo} onChange={setRepo} />
        <p className="tb-muted">CI jobs, builds and infrastructure runs start only in a repository you trust.</p>
      </section>
      <CiPart repo={repo} />
      <ContainersPart repo={repo} />
      <TasksPart repo={repo} />
      <IacPart repo={repo} />
      <EnvPart repo={repo} />
    </>
  );
}

function CiPart({ repo }: { repo: string }) {
  const [setups, setSetups] = useState<CiConfigSummary[] | null>(null);
  const [run, setRun] = useState<{ job: string; result: IacRunResult } | null>(null);
  const [running, setRunning] = useState<string | null>(null);
  const act = useAction();
  const runJob = (kind: CiKind, job: string) =>
    void act.run(async () => {
      setRun(null);
      setRunning(job);
      try {
        setRun({ job, result: await toolboxApi.ciRunLocal(kind, repo, job) });
      } finally {
        setRunning(null);
      }
    });
  return (
    <section className="tb-section" aria-labelledby="tb-ci-title">
      <h2 id="tb-ci-title" className="tb-title">
        CI
      </h2>
      <div className="tb-row">
        <Button disabled={!repo.trim()} onClick={() => void act.run(async () => setSetups(await toolboxApi.ciInspect(repo)))}>
          Read the CI files
        </Button>
      </div>
      {setups && setups.length === 0 && <p className="tb-muted">No GitHub Actions workflow and no .gitlab-ci.yml.</p>}
      {setups && setups.length > 0 && (
        <ul className="tb-list" aria-label="CI setups">
          {setups.map((s) => (
            <li key={s.kind} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name">{s.kind === 'github-actions' ? 'GitHub Actions' : 'GitLab CI'}</span>
                <span className="tb-muted">{s.files.join(', ') || 'no workflow file'}</span>
              </div>
              <div className="tb-item-head">
                {s.job_names.length === 0 && <span className="tb-muted">No job found.</span>}
                {s.job_names.map((j, i) => (
                  <Button key={`${j}${i}`} small busy={running === j} disabled={running !== null} onClick={() => runJob(s.kind as CiKind, j)}>
                    Run {j}
                  </Button>
                ))}
              </div>
            </li>
          ))}
        </ul>
      )}
      {running && <p className="tb-muted">{longRun}</p>}
      <ErrorText error={act.error} />
      {run && (
        <RunOutput label={`Local run of ${run.job}`} command={run.result.command} exitCode={run.result.exit_code} stdout={run.result.stdout} stderr={run.result.stderr} />
      )}
    </section>
  );
}

function ContainersPart({ repo }: { repo: string }) {
  const [image, setImage] = useState('');
  const [scan, setScan] = useState<ImageScanResult | null>(null);
  const [tag, setTag] = useState('');
  const [dockerfile, setDockerfile] = useState('');
  const [build, setBuild] = useState<ContainerBuildResult | null>(null);
  const [cache, setCache] = useState<BuildCacheStatus | null>(null);
  const scanAct = useAction();
  const buildAct = useAction();
  const cacheAct = useAction();
  return (
    <section className="tb-section" aria-labelledby="tb-containers-title">
      <h2 id="tb-containers-title" className="tb-title">
        Containers and build caches
      </h2>
      <form
        className="tb-row"
        aria-label="Image scan"
        onSubmit={(e) => {
          e.preventDefault();
          void scanAct.run(async () => {
            setScan(null);
            setScan(await toolboxApi.imageScan(image.trim()));
          });
        }}
      >
        <Field label="Image">
          <input value={image} onChange={(e) => setImage(e.target.value)} placeholder="alpine:3.20" spellCheck={false} />
        </Field>
        <Button type="submit" busy={scanAct.busy} disabled={!image.trim()}>
          Scan for vulnerabilities
        </Button>
      </form>
      {scanAct.busy && <p className="tb-muted">{longRun}</p>}
      <ErrorText error={scanAct.error} />
      {scan && (scan.scanner === 'none' ? <p className="tb-error">{scan.stderr}</p> : <RunOutput label={`Scan by ${scan.scanner}`} exitCode={scan.exit_code} stdout={scan.stdout} stderr={scan.stderr} />)}
      <form
        className="tb-row"
        aria-label="Image build"
        onSubmit={(e) => {
          e.preventDefault();
          void buildAct.run(async () => {
            setBuild(null);
            setBuild(await toolboxApi.containerBuild(repo, tag.trim(), dockerfile.trim() || null));
          });
        }}
      >
        <Field label="Tag">
          <input value={tag} onChange={(e) => setTag(e.target.value)} placeholder="app:dev" spellCheck={false} />
        </Field>
        <Field label="Dockerfile" hint="Empty for the Dockerfile at the top.">
          <input value={dockerfile} onChange={(e) => setDockerfile(e.target.value)} spellCheck={false} />
        </Field>
        <Button type="submit" busy={buildAct.busy} disabled={!repo.trim() || !tag.trim()}>
          Build the image
        </Button>
        <Button busy={cacheAct.busy} disabled={!repo.trim()} onClick={() => void cacheAct.run(async () => setCache(await toolboxApi.buildCache(repo)))}>
          Build caches
        </Button>
      </form>
      {buildAct.busy && <p className="tb-muted">{longRun}</p>}
      <ErrorText error={buildAct.error ?? cacheAct.error} />
      {build && <RunOutput label={`Build of ${build.tag}`} exitCode={build.exit_code} stdout={build.stdout} stderr={build.stderr} />}
      {cache && (
        <div className="tb-item-head" role="status" aria-label="Build caches">
          <Badge tone={cache.sccache_env ? 'ok' : 'neutral'}>sccache {cache.sccache_env ?? 'not set'}</Badge>
          <Badge tone={cache.mold_present ? 'ok' : 'neutral'}>mold {cache.mold_present ? 'found' : 'not found'}</Badge>
          <Badge tone={cache.bazel_cache_dir !== null ? 'ok' : 'neutral'}>Bazel disk cache {cache.bazel_cache_dir ?? 'not set'}</Badge>
        </div>
      )}
    </section>
  );
}

function TasksPart({ repo }: { repo: string }) {
  const [tasks, setTasks] = useState<MonorepoTask[] | null>(null);
  const act = useAction();
  return (
    <section className="tb-section" aria-labelledby="tb-tasks-title">
      <h2 id="tb-tasks-title" className="tb-title">
        Monorepo tasks
      </h2>
      <div className="tb-row">
        <Button disabled={!repo.trim()} busy={act.busy} onClick={() => void act.run(async () => setTasks(await toolboxApi.monorepoTasks(repo)))}>
          Read the task graph
        </Button>
      </div>
      <ErrorText error={act.error} />
      {tasks && tasks.length === 0 && <p className="tb-muted">No Makefile, justfile or package.json scripts.</p>}
      {tasks && tasks.length > 0 && (
        <ul className="tb-list" aria-label="Tasks">
          {tasks.map((t, i) => (
            <li key={i} className="tb-item tb-item-head">
              <Badge tone="info">{t.source}</Badge>
              <span className="tb-name">{t.name}</span>
              {t.depends_on.length > 0 && <span className="tb-muted">needs {t.depends_on.join(', ')}</span>}
              <span className="tb-muted">{t.file}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function IacPart({ repo }: { repo: string }) {
  const [findings, setFindings] = useState<IacFinding[] | null>(null);
  const [kind, setKind] = useState<IacKind>('terraform-plan');
  const [path, setPath] = useState('');
  const [result, setResult] = useState<IacRunResult | null>(null);
  const inspect = useAction();
  const act = useAction();
  const confirm = useConfirm();
  const chosen = iacKinds.find((k) => k.kind === kind) ?? iacKinds[0];
  const run = async () => {
    if (chosen.changes) {
      const target = path.trim() || chosen.defaultPath;
      const ok = await confirm({
        title: `Run ${chosen.label} ${target}?`,
        message: 'This carries the changes out, not only a plan of them.',
        confirmLabel: 'Run',
        danger: true,
      });
      if (!ok) return;
    }
    await act.run(async () => {
      setResult(null);
      setResult(await toolboxApi.iacRun(repo, kind, chosen.defaultPath !== undefined && path.trim() ? path.trim() : null));
    });
  };
  return (
    <section className="tb-section" aria-labelledby="tb-iac-title">
      <h2 id="tb-iac-title" className="tb-title">
        Infrastructure as code
      </h2>
      <div className="tb-row">
        <Button disabled={!repo.trim()} busy={inspect.busy} onClick={() => void inspect.run(async () => setFindings(await toolboxApi.iacInspect(repo)))}>
          Find infrastructure files
        </Button>
      </div>
      <ErrorText error={inspect.error} />
      {findings && findings.length === 0 && <p className="tb-muted">No Terraform, Pulumi, Kubernetes or Ansible file.</p>}
      {findings && findings.length > 0 && (
        <ul className="tb-list" aria-label="Infrastructure files">
          {findings.map((f) => (
            <li key={f.path} className="tb-item">
              <div className="tb-item-head">
                <Badge tone="info">{f.kind}</Badge>
                <code>{f.path}</code>
              </div>
              <pre className="tb-code">{f.preview}</pre>
            </li>
          ))}
        </ul>
      )}
      <form
        className="tb-row"
        aria-label="Infrastructure run"
        onSubmit={(e) => {
          e.preventDefault();
          void run();
        }}
      >
        <Field label="Run">
          <select value={kind} onChange={(e) => setKind(e.target.value as IacKind)}>
            {iacKinds.map((k) => (
              <option key={k.kind} value={k.kind}>
                {k.label}
              </option>
            ))}
          </select>
        </Field>
        {chosen.defaultPath !== undefined && (
          <Field label="Path">
            <input value={path} onChange={(e) => setPath(e.target.value)} placeholder={chosen.defaultPath} spellCheck={false} />
          </Field>
        )}
        <Button type="submit" variant={chosen.changes ? 'danger' : 'primary'} busy={act.busy} disabled={!repo.trim()}>
          {chosen.changes ? 'Run and apply' : 'Run'}
        </Button>
      </form>
      {act.busy && <p className="tb-muted">{longRun}</p>}
      <ErrorText error={act.error} />
      {result && <RunOutput label={`${result.kind} run`} command={result.command} exitCode={result.exit_code} stdout={result.stdout} stderr={result.stderr} />}
    </section>
  );
}

function EnvPart({ repo }: { repo: string }) {
  const [env, setEnv] = useState<EnvStatus | null>(null);
  const act = useAction();
  const flags: { key: keyof Omit<EnvStatus, 'repo'>; label: string }[] = [
    { key: 'pixi', label: 'pixi' },
    { key: 'mise', label: 'mise' },
    { key: 'asdf', label: 'asdf' },
    { key: 'devbox', label: 'devbox' },
    { key: 'nix_flake', label: 'Nix flake' },
    { key: 'direnv', label: 'direnv' },
  ];
  return (
    <section className="tb-section" aria-labelledby="tb-env-title">
      <h2 id="tb-env-title" className="tb-title">
        Environment managers
      </h2>
      <div className="tb-row">
        <Button disabled={!repo.trim()} busy={act.busy} onClick={() => void act.run(async () => setEnv(await toolboxApi.envStatus(repo)))}>
          Check
        </Button>
      </div>
      <ErrorText error={act.error} />
      {env && (
        <div className="tb-item-head" role="status" aria-label="Environment managers">
          {flags.map((f) => (
            <Badge key={f.key} tone={env[f.key] ? 'ok' : 'neutral'}>
              {f.label} {env[f.key] ? 'yes' : 'no'}
            </Badge>
          ))}
        </div>
      )}
    </section>
  );
}
