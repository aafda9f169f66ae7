// The repository's side on its forge: how the origin remote is reached (SSH or HTTPS, with what
// this machine is ready for), the project's description, homepage, topics and default branch,
// and README, licence and ignore files from templates.
import { useEffect, useState, type FormEvent } from 'react';
import { api, isUnavailable } from '../../api/commands';
import type { ForgeRepoMetadata, RenderedTemplate, RepoEditFullReq, UrlScheme } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { SchemeCheck } from './SchemeCheck';
import { useOpenAccounts } from './useOpenAccounts';
import './forge.css';

export function ForgeProjectTab({ repoPath }: { repoPath: string }) {
  return (
    <div className="forge-tab forge-project" aria-label="Forge project">
      <OriginScheme repoPath={repoPath} />
      <ProjectSettings repoPath={repoPath} />
      <Templates repoPath={repoPath} />
    </div>
  );
}

const schemeLabel: Record<UrlScheme, string> = { ssh: 'SSH', https: 'HTTPS', unknown: 'other' };

function OriginScheme({ repoPath }: { repoPath: string }) {
  const info = useAsync(() => api.originScheme(repoPath), [repoPath]);
  const advice = useAsync(() => api.originSchemeRecommend(repoPath), [repoPath]);
  const apply = useAction();
  const confirm = useConfirm();
  const [done, setDone] = useState<string | null>(null);

  const switchTo = async (scheme: 'ssh' | 'https', url: string) => {
    const yes = await confirm({
      title: `Reach origin over ${schemeLabel[scheme]}?`,
      message: `The origin remote's address becomes ${url}. Fetch, pull and push then use ${schemeLabel[scheme]}.`,
      confirmLabel: `Use ${schemeLabel[scheme]}`,
    });
    if (!yes) return;
    await apply.run(async () => {
      const r = await api.originSchemeApply(repoPath, url);
      setDone(`origin now uses ${schemeLabel[r.scheme]}: ${r.new_url} (was ${r.previous_url}).`);
      await Promise.all([info.reload(), advice.reload()]);
    });
  };

  const i = info.data;
  const a = advice.data;
  return (
    <section className="forge-section" aria-labelledby="forge-origin">
      <h3 id="forge-origin" className="forge-h3">
        Origin address
      </h3>
      {info.loading && !i && <Spinner label="Reading the origin" />}
      <ErrorText error={info.error ? `${info.error}${/origin/.test(info.error) ? ' Add a remote named origin in the Branches or Changes view first.' : ''}` : null} />
      {i && (
        <dl className="forge-facts">
          <dt>Now</dt>
          <dd>
            <span className="mono">{i.current_url || '(empty)'}</span> <Badge>{schemeLabel[i.current_scheme]}</Badge>
          </dd>
          <dt>SSH</dt>
          <dd className="mono">{i.ssh_url ?? '—'}</dd>
          <dt>HTTPS</dt>
          <dd className="mono">{i.https_url ?? '—'}</dd>
        </dl>
      )}
      {a && (
        <p className="forge-muted" role="note">
          {a.recommended !== a.current && a.recommended !== 'unknown' ? <strong>{schemeLabel[a.recommended]} recommended. </strong> : null}
          {a.reason}
        </p>
      )}
      <ErrorText error={advice.error} />
      {i && (
        <div className="forge-row">
          {i.ssh_url && i.current_scheme !== 'ssh' && (
            <Button small variant={a?.recommended === 'ssh' ? 'primary' : 'default'} busy={apply.busy} onClick={() => void switchTo('ssh', i.ssh_url!)}>
              Use SSH
            </Button>
          )}
          {i.https_url && i.current_scheme !== 'https' && (
            <Button small variant={a?.recommended === 'https' ? 'primary' : 'default'} busy={apply.busy} onClick={() => void switchTo('https', i.https_url!)}>
              Use HTTPS
            </Button>
          )}
        </div>
      )}
      {done && (
        <p className="forge-muted" role="status">
          {done}
        </p>
      )}
      <ErrorText error={apply.error} />
      <SchemeCheck onUse={(scheme, url) => void switchTo(scheme, url)} />
    </section>
  );
}

const topicsText = (t: string[]) => t.join(', ');
const parseTopics = (s: string) =>
  s
    .split(/[,\s]+/)
    .map((t) => t.trim())
    .filter(Boolean);

/** Only what the user changed is sent; the rest stays as the forge has it. */
interface SettingsForm {
  description: string;
  homepage: string;
  topics: string;
  defaultBranch: string;
}

function settingsForm(m: ForgeRepoMetadata): SettingsForm {
  return { description: m.description, homepage: m.homepage, topics: topicsText(m.topics), defaultBranch: m.default_branch };
}

export function settingsChanges(repoPath: string, before: ForgeRepoMetadata, form: SettingsForm): RepoEditFullReq {
  const req: RepoEditFullReq = { repo_path: repoPath };
  if (form.description !== before.description) req.description = form.description;
  if (form.homepage !== before.homepage) req.homepage = form.homepage;
  const topics = parseTopics(form.topics);
  if (topics.join('\n') !== before.topics.join('\n')) req.topics = topics;
  if (form.defaultBranch.trim() && form.defaultBranch.trim() !== before.default_branch) req.default_branch = form.defaultBranch.trim();
  return req;
}

function ProjectSettings({ repoPath }: { repoPath: string }) {
  const meta = useAsync(() => api.forgeRepoMetadata(repoPath), [repoPath]);
  const kind = useAsync(() => api.forgeForRepo(repoPath).then((i) => i?.kind ?? 'unknown'), [repoPath]);
  const save = useAction();
  const openAccounts = useOpenAccounts();
  // The fields show what the forge holds until the user edits one; a new answer (after a save or
  // a re-read) starts the fields from it again. Derived in the render, so the form never shows
  // for a moment with empty fields that would count as changes.
  const [edits, setEdits] = useState<{ base: ForgeRepoMetadata; values: SettingsForm } | null>(null);
  const [saved, setSaved] = useState(false);
  const form: SettingsForm =
    edits && edits.base === meta.data ? edits.values : meta.data ? settingsForm(meta.data) : { description: '', homepage: '', topics: '', defaultBranch: '' };
  const setForm = (values: SettingsForm) => {
    if (meta.data) setEdits({ base: meta.data, values });
  };

  const gitlab = kind.data === 'git_lab';
  const changes = meta.data ? settingsChanges(repoPath, meta.data, gitlab ? { ...form, homepage: meta.data.homepage } : form) : null;
  const changed = !!changes && Object.keys(changes).length > 1;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!changes || !changed) return;
    setSaved(false);
    void save.run(async () => {
      meta.set(await api.forgeRepoSettingsSave(changes));
      setSaved(true);
    });
  };

  const needsAccount = !!meta.error && /token|account|forge/i.test(meta.error);
  // A build without the forge settings commands shows the rest of the tab without this part.
  if (meta.error && isUnavailable(meta.error, 'multiforge_repo_metadata_get')) return null;
  return (
    <section className="forge-section" aria-labelledby="forge-settings">
      <h3 id="forge-settings" className="forge-h3">
        Project on the forge
      </h3>
      {meta.loading && !meta.data && <Spinner label="Reading the project" />}
      <ErrorText error={meta.error ? `${meta.error}${needsAccount ? ' Add an account for this host in Settings → Forge accounts.' : ''}` : null} />
      {needsAccount && openAccounts && (
        <div>
          <Button small onClick={openAccounts}>
            Forge accounts
          </Button>
        </div>
      )}
      {meta.data && (
        <form className="forge-form" aria-label="Project settings" onSubmit={submit}>
          <div className="forge-row">
            <Badge tone={meta.data.private ? 'warn' : 'ok'}>{meta.data.private ? 'private' : 'public'}</Badge>
            {meta.data.archived && <Badge tone="danger">archived</Badge>}
            <span className="forge-muted">Visibility is changed on the forge itself.</span>
          </div>
          <Field label="Description">
            <input value={form.description} onChange={(e) => setForm({ ...form, description: e.target.value })} />
          </Field>
          <Field label="Homepage" hint={gitlab ? 'GitLab shows the project page here; it cannot be changed from Quillmoor.' : undefined}>
            <input value={form.homepage} disabled={gitlab} onChange={(e) => setForm({ ...form, homepage: e.target.value })} />
          </Field>
          <Field label="Topics" hint="Separated by commas or spaces; empty removes every topic.">
            <input value={form.topics} onChange={(e) => setForm({ ...form, topics: e.target.value })} />
          </Field>
          <Field label="Default branch">
            <input value={form.defaultBranch} onChange={(e) => setForm({ ...form, defaultBranch: e.target.value })} />
          </Field>
          <div className="forge-row">
            <Button type="submit" variant="primary" busy={save.busy} disabled={!changed}>
              Save on the forge
            </Button>
            {saved && !save.busy && (
              <span className="forge-muted" role="status">
                Saved.
              </span>
            )}
          </div>
          <ErrorText error={save.error} />
        </form>
      )}
    </section>
  );
}

type TemplateKind = 'readme' | 'license' | 'gitignore';
const templateFiles: Record<TemplateKind, { label: string; file: string }> = {
  readme: { label: 'README', file: 'README.md' },
  license: { label: 'Licence', file: 'LICENSE' },
  gitignore: { label: 'Ignore file', file: '.gitignore' },
};

function Templates({ repoPath }: { repoPath: string }) {
  const [kind, setKind] = useState<TemplateKind>('readme');
  const list = useAsync(() => api.templateList(kind), [kind]);
  const [id, setId] = useState('');
  const [project, setProject] = useState(repoPath.replace(/\/+$/, '').split('/').pop() ?? '');
  const [holder, setHolder] = useState('');
  const [year, setYear] = useState('');
  const [preview, setPreview] = useState<RenderedTemplate | null>(null);
  const [body, setBody] = useState('');
  const [overwrite, setOverwrite] = useState(false);
  const [written, setWritten] = useState<string | null>(null);
  const render = useAction();
  const write = useAction();

  const chosen = id && list.data?.some((t) => t.id === id) ? id : list.data?.[0]?.id ?? '';
  const file = templateFiles[kind].file;

  useEffect(() => {
    setPreview(null);
    setWritten(null);
  }, [kind, chosen]);

  const show = () =>
    void render.run(async () => {
      const y = year.trim() ? Number.parseInt(year, 10) : null;
      const r =
        kind === 'readme'
          ? await api.templateReadme(chosen, project, holder)
          : kind === 'license'
            ? await api.templateLicense(chosen, holder, y !== null && Number.isFinite(y) ? y : null)
            : await api.templateGitignore(chosen);
      setPreview(r);
      setBody(r.content);
      setWritten(null);
    });

  const save = () =>
    void write.run(async () => {
      const path = await api.templateWrite(repoPath, file, body, overwrite);
      setWritten(`${path} was written.`);
    });

  return (
    <section className="forge-section" aria-labelledby="forge-templates">
      <h3 id="forge-templates" className="forge-h3">
        Project files from templates
      </h3>
      <div className="forge-row">
        <Field label="File">
          <select value={kind} onChange={(e) => setKind(e.target.value as TemplateKind)}>
            {(Object.keys(templateFiles) as TemplateKind[]).map((k) => (
              <option key={k} value={k}>
                {templateFiles[k].label} ({templateFiles[k].file})
              </option>
            ))}
          </select>
        </Field>
        <Field label="Template">
          <select value={chosen} onChange={(e) => setId(e.target.value)} disabled={!list.data}>
            {(list.data ?? []).map((t) => (
              <option key={t.id} value={t.id}>
                {t.name} — {t.category}
              </option>
            ))}
          </select>
        </Field>
        {kind === 'readme' && (
          <Field label="Project name">
            <input value={project} onChange={(e) => setProject(e.target.value)} />
          </Field>
        )}
        {kind !== 'gitignore' && (
          <Field label="Copyright holder">
            <input value={holder} onChange={(e) => setHolder(e.target.value)} />
          </Field>
        )}
        {kind === 'license' && (
          <Field label="Year (optional)">
            <input value={year} inputMode="numeric" onChange={(e) => setYear(e.target.value.replace(/[^0-9]/g, ''))} placeholder="this year" />
          </Field>
        )}
        <Button small onClick={show} busy={render.busy} disabled={!chosen}>
          Preview
        </Button>
      </div>
      <ErrorText error={list.error} />
      <ErrorText error={render.error} />
      {preview && (
        <div className="forge-form">
          <Field label={`${file} (you can edit it before writing)`}>
            <textarea className="mono forge-preview" rows={12} value={body} onChange={(e) => setBody(e.target.value)} />
          </Field>
          <div className="forge-row">
            <label className="forge-check">
              <input type="checkbox" checked={overwrite} onChange={(e) => setOverwrite(e.target.checked)} /> Overwrite
            </label>
            <Button small variant="primary" busy={write.busy} onClick={save}>
              Write {file}
            </Button>
          </div>
          {written && (
            <p className="forge-muted" role="status">
              {written}
            </p>
          )}
          <ErrorText error={write.error} />
        </div>
      )}
    </section>
  );
}
