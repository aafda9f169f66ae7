// Auto-commit: which repositories are watched (with start and stop), each repository's policy
// (`.qvx-auto.toml`: what is committed, with which message, what is never staged, pushing and
// pull requests, identity and signing), the push that waits for its delay (with cancel), and
// what the watchers, passes, fetches on focus and smart rules reported lately.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useWholeRows } from '../../lib/wholeRows';
import { autoCommitApi } from '../../api/commands';
import type { AutoCommitPolicy, AutoCommitWatcherStatus } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, Toggle } from '../../components/ui';
import { errorText, tildePath } from '../../lib/format';
import { useNativeEvent } from '../../lib/events';
import { KeyedPool } from '../../lib/pool';
import { useRepos } from '../../state/repos';
import './automate.css';

/** A push that waits for its delay, by its id. */
export interface PendingPush {
  id: string;
}

/** One line of what happened in a repository, newest first in the list. */
export interface AutoCommitNote {
  at: number;
  tone: 'ok' | 'warn' | 'danger' | 'info';
  text: string;
}

const MESSAGE_SOURCES: { value: string; label: string }[] = [
  { value: 'static', label: 'A fixed message' },
  { value: 'ai', label: 'Written by AI' },
  { value: 'none', label: 'I write every message' },
];
const STYLES = ['conventional', 'gitmoji', 'plain', 'custom'];
const SIGN_KINDS = ['ssh', 'openpgp', 'x509'];

const lines = (text: string) =>
  text
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l.length > 0);
const orNull = (text: string) => (text.trim() === '' ? null : text);

// Status reads at a time when the panel opens: each reads a rules file on the native side's
// blocking pool, so a long list must not take all of it.
const STATUS_READS = 6;

interface RepoRow {
  path: string;
  name: string;
}

export default function AutoCommitPanel() {
  const { repos } = useRepos();
  const rows: RepoRow[] = useMemo(() => (repos ?? []).map((r) => ({ path: r.path, name: r.name })), [repos]);
  const [selected, setSelected] = useState<string | null>(null);
  const [statuses, setStatuses] = useState<Record<string, AutoCommitWatcherStatus>>({});
  const [statusError, setStatusError] = useState<string | null>(null);
  const [pending, setPending] = useState<Record<string, PendingPush>>({});
  const [notes, setNotes] = useState<Record<string, AutoCommitNote[]>>({});

  useEffect(() => {
    if (!selected && rows.length > 0) setSelected(rows[0].path);
  }, [rows, selected]);

  const refreshStatus = useCallback(async (path: string) => {
    try {
      const s = await autoCommitApi.watcherStatus(path);
      setStatuses((all) => ({ ...all, [path]: s }));
    } catch (e) {
      setStatusError(errorText(e));
    }
  }, []);

  const [statusReads] = useState(() => new KeyedPool(STATUS_READS));
  useEffect(() => {
    setStatusError(null);
    for (const r of rows) void statusReads.add(r.path, () => refreshStatus(r.path));
    return () => statusReads.clear();
  }, [rows, refreshStatus, statusReads]);

  const note = useCallback((repo: string, tone: AutoCommitNote['tone'], text: string) => {
    setNotes((all) => ({ ...all, [repo]: [{ at: Date.now(), tone, text }, ...(all[repo] ?? [])].slice(0, 20) }));
  }, []);
  const clearPending = (repo: string) =>
    setPending((all) => {
      const next = { ...all };
      delete next[repo];
      return next;
    });

  useNativeEvent<{ repo: string }>('autocommit::watch_started', (p) => void refreshStatus(p.repo));
  useNativeEvent<{ repo: string }>('autocommit::watch_stopped', (p) => void refreshStatus(p.repo));
  useNativeEvent<{ repo: string; subject: string; oid: string | null }>('autocommit::committed', (p) =>
    note(p.repo, 'ok', `Committed ${p.oid ? p.oid.slice(0, 8) + ' ' : ''}${p.subject}`),
  );
  useNativeEvent<{ repo: string; reason: string }>('autocommit::skipped', (p) => note(p.repo, 'warn', p.reason));
  useNativeEvent<{ repo: string; reason: string }>('autocommit::needs_approval', (p) => {
    note(p.repo, 'warn', p.reason);
    void refreshStatus(p.repo);
  });
  useNativeEvent<{ repo: string; id: string; delay_ms: number }>('autocommit::push_scheduled', (p) => {
    setPending((all) => ({ ...all, [p.repo]: { id: p.id } }));
    note(p.repo, 'info', `Push in ${Math.round(p.delay_ms / 1000)} s`);
  });
  useNativeEvent<{ repo: string; id: string }>('autocommit::push_canceled', (p) => {
    setPending((all) => {
      if (all[p.repo]?.id !== p.id) return all;
      const next = { ...all };
      delete next[p.repo];
      return next;
    });
    note(p.repo, 'info', 'Push cancelled');
  });
  useNativeEvent<{ repo: string }>('autocommit::pushed', (p) => {
    clearPending(p.repo);
    note(p.repo, 'ok', 'Pushed');
  });
  useNativeEvent<{ repo: string; error: string }>('autocommit::push_failed', (p) => {
    clearPending(p.repo);
    note(p.repo, 'danger', `Push failed: ${p.error}`);
  });
  useNativeEvent<{ repo: string; number: number; url: string; branch: string; target: string }>('autocommit::pr_opened', (p) =>
    note(p.repo, 'ok', `Pull request #${p.number} opened: ${p.branch} → ${p.target} (${p.url})`),
  );
  // The smart rules (pushes, tags, pruning, pull on focus, triggers) report here too.
  useNativeEvent<{ repo: string; rule: string; ok: boolean; message: string }>('autocommit::rule_ran', (p) =>
    note(p.repo, p.ok ? 'ok' : 'danger', p.message),
  );
  useNativeEvent<{ path: string; source: string; ok?: boolean }>('auto_fetch::result', (p) => {
    if (p.source !== 'focus') return;
    note(p.path, p.ok ? 'info' : 'warn', p.ok ? 'Fetched when the window gained focus' : 'The fetch when the window gained focus did not finish');
  });

  if (repos === null) return <Spinner label="Finding repositories" />;
  if (rows.length === 0)
    return (
      <EmptyState title="No repositories yet">Add a folder with repositories under Settings › Folders, then come back.</EmptyState>
    );

  return (
    <div className="autocommit-panel">
      <WatchList
        rows={rows}
        statuses={statuses}
        pending={pending}
        selected={selected}
        onSelect={setSelected}
        onChanged={refreshStatus}
        onPendingCleared={clearPending}
      />
      <ErrorText error={statusError} />
      {selected && (
        <PolicyEditor
          key={selected}
          repo={selected}
          name={rows.find((r) => r.path === selected)?.name ?? selected}
          notes={notes[selected] ?? []}
          onSaved={() => void refreshStatus(selected)}
        />
      )}
    </div>
  );
}

function WatchList({
  rows,
  statuses,
  pending,
  selected,
  onSelect,
  onChanged,
  onPendingCleared,
}: {
  rows: RepoRow[];
  statuses: Record<string, AutoCommitWatcherStatus>;
  pending: Record<string, PendingPush>;
  selected: string | null;
  onSelect: (path: string) => void;
  onChanged: (path: string) => Promise<void>;
  onPendingCleared: (path: string) => void;
}) {
  const [busy, setBusy] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const listRef = useRef<HTMLUListElement>(null);
  useWholeRows(listRef, [rows, statuses, pending, errors]);
  const act = async (path: string, run: () => Promise<unknown>, after?: (result: unknown) => void) => {
    setBusy(path);
    setErrors((all) => ({ ...all, [path]: '' }));
    try {
      const result = await run();
      after?.(result);
      await onChanged(path);
    } catch (e) {
      setErrors((all) => ({ ...all, [path]: errorText(e) }));
    } finally {
      setBusy(null);
    }
  };
  return (
    <ul className="autocommit-watchlist" aria-label="Watched repositories" ref={listRef}>
      {rows.map((r) => {
        const s = statuses[r.path];
        const push = pending[r.path];
        return (
          <li key={r.path} data-repo-path={r.path} className={r.path === selected ? 'autocommit-row-selected' : undefined}>
            <button type="button" className="autocommit-row-name" onClick={() => onSelect(r.path)} aria-pressed={r.path === selected}>
              {r.name}
            </button>
            {s ? (
              <Badge tone={s.running ? 'ok' : 'neutral'}>{s.running ? 'Watching' : 'Not watched'}</Badge>
            ) : (
              <Spinner small label="Reading status" />
            )}
            {s?.policy_error && <Badge tone="danger" title={s.policy_error}>Rules unreadable</Badge>}
            {s && !s.settings_approved && (
              <Badge tone="warn" title="Open the settings and save them to use them">
                Settings to approve
              </Badge>
            )}
            {push && (
              <span className="autocommit-pending">
                <Badge tone="info">Push waiting</Badge>
                <Button
                  small
                  onClick={() =>
                    void act(r.path, () => autoCommitApi.pushCancel(r.path), (cancelled) => {
                      onPendingCleared(r.path);
                      if (!cancelled) setErrors((all) => ({ ...all, [r.path]: 'The push had already started; it could not be cancelled.' }));
                    })
                  }
                >
                  Cancel push
                </Button>
              </span>
            )}
            {s?.running ? (
              <Button small busy={busy === r.path} onClick={() => void act(r.path, () => autoCommitApi.watcherStop(r.path))}>
                Stop
              </Button>
            ) : (
              <Button
                small
                busy={busy === r.path}
                onClick={() => void act(r.path, () => autoCommitApi.watcherStart(r.path))}
                title={`Start watching ${r.name}`}
              >
                Start
              </Button>
            )}
            {errors[r.path] && <ErrorText error={errors[r.path]} />}
          </li>
        );
      })}
    </ul>
  );
}

function PolicyEditor({ repo, name, notes, onSaved }: { repo: string; name: string; notes: AutoCommitNote[]; onSaved: () => void }) {
  const home = useRepos().home;
  // Chosen in a long list, the rules come into sight.
  const form = useRef<HTMLFormElement>(null);
  useEffect(() => form.current?.scrollIntoView?.({ block: 'nearest' }), []);
  const [policy, setPolicy] = useState<AutoCommitPolicy | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [fileError, setFileError] = useState<string | null>(null);
  const [always, setAlways] = useState('');
  const [never, setNever] = useState('');
  const [rebaseBranches, setRebaseBranches] = useState('');
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const [applyNote, setApplyNote] = useState<string | null>(null);
  const [applyError, setApplyError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    autoCommitApi.policyLoad(repo).then(
      (loaded) => {
        if (!live) return;
        setPolicy(loaded.policy);
        setFileError(loaded.error);
        setAlways(loaded.policy.auto_stage.always.join('\n'));
        setNever(loaded.policy.auto_stage.never.join('\n'));
        setRebaseBranches(loaded.policy.rebase_branches.join('\n'));
      },
      (e) => live && setLoadError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [repo]);

  if (loadError) return <ErrorText error={loadError} />;
  if (!policy) return <Spinner label="Reading the rules" />;

  const set = <K extends keyof AutoCommitPolicy>(key: K, value: AutoCommitPolicy[K]) => {
    setSaved(false);
    setPolicy({ ...policy, [key]: value });
  };
  const text = (key: keyof AutoCommitPolicy) => (policy[key] as string | null) ?? '';

  const save = async () => {
    setSaving(true);
    setSaveError(null);
    const next: AutoCommitPolicy = {
      ...policy,
      auto_stage: { always: lines(always), never: lines(never) },
      rebase_branches: lines(rebaseBranches),
    };
    try {
      await autoCommitApi.policySave(repo, next);
      setPolicy(next);
      setFileError(null);
      setSaved(true);
      onSaved();
    } catch (e) {
      setSaveError(`${errorText(e)} The rules were not saved.`);
    } finally {
      setSaving(false);
    }
  };

  const apply = async (what: 'identity' | 'signing') => {
    setApplyNote(null);
    setApplyError(null);
    try {
      if (what === 'identity') {
        const id = await autoCommitApi.identityApply(repo);
        setApplyNote(id.name === null && id.email === null ? 'No identity is set in the saved rules.' : `Identity applied: ${id.name ?? ''} <${id.email ?? ''}>`);
      } else {
        const on = await autoCommitApi.signingApply(repo);
        setApplyNote(on ? 'Commits and tags of this repository are now signed.' : 'Signing is off (or has no key) in the saved rules.');
      }
    } catch (e) {
      setApplyError(errorText(e));
    }
  };

  return (
    <form
      ref={form}
      className="autocommit-editor"
      aria-label="Auto-commit rules"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <h2 className="autocommit-editor-title">
        Rules for {name} <span className="autocommit-hint">{tildePath(repo, home)}</span>
      </h2>
      {fileError && (
        <p className="autocommit-warning" role="alert">
          The rules file of this repository could not be read ({fileError}). The defaults are shown; saving replaces the file.
        </p>
      )}

      <section aria-label="Recent auto-commit activity" className="autocommit-notes">
        <h3>Recent activity</h3>
        {notes.length === 0 ? (
          <p className="autocommit-hint">Nothing yet in this session.</p>
        ) : (
          <ul>
            {notes.map((n, i) => (
              <li key={`${n.at}-${i}`} className={`autocommit-note autocommit-note-${n.tone}`}>
                {n.text}
              </li>
            ))}
          </ul>
        )}
      </section>

      <fieldset>
        <legend>Committing</legend>
        <div className="autocommit-row">
          <Toggle label="Commit when files are saved" checked={policy.commit_on_save} onChange={(v) => set('commit_on_save', v)} />
          <span>Commit when files are saved</span>
        </div>
        <Field label="Quiet time before a commit (ms)" hint="At least 250 ms; changes wait until the files stop changing.">
          <input type="number" min={0} value={policy.debounce_ms} onChange={(e) => set('debounce_ms', Number(e.target.value))} />
        </Field>
        <Field label="Message">
          <select value={policy.commit_message_provider} onChange={(e) => set('commit_message_provider', e.target.value)}>
            {MESSAGE_SOURCES.map((m) => (
              <option key={m.value} value={m.value}>
                {m.label}
              </option>
            ))}
          </select>
        </Field>
        {policy.commit_message_provider === 'static' && (
          <Field label="Fixed message">
            <input value={policy.commit_message_static} onChange={(e) => set('commit_message_static', e.target.value)} />
          </Field>
        )}
        {policy.commit_message_provider === 'ai' && (
          <>
            <Field label="Style">
              <select value={policy.commit_style} onChange={(e) => set('commit_style', e.target.value)}>
                {STYLES.map((s) => (
                  <option key={s}>{s}</option>
                ))}
              </select>
            </Field>
            <Field label="AI provider" hint="A provider id such as openai or ollama; without one the message names the changed files.">
              <input value={text('ai_provider')} onChange={(e) => set('ai_provider', orNull(e.target.value))} />
            </Field>
            <Field label="Model" hint="Empty: the provider's default model.">
              <input value={text('ai_model')} onChange={(e) => set('ai_model', orNull(e.target.value))} />
            </Field>
          </>
        )}
        <Field label="Ticket pattern" hint="Found in the branch name and put in front of the subject.">
          <input value={policy.ticket_pattern} onChange={(e) => set('ticket_pattern', e.target.value)} />
        </Field>
        <Field label="Ticket link" hint="{ticket} is replaced by the ticket found.">
          <input value={text('ticket_tracker_url')} onChange={(e) => set('ticket_tracker_url', orNull(e.target.value))} />
        </Field>
      </fieldset>

      <fieldset>
        <legend>What is staged</legend>
        <p className="autocommit-hint">
          Environment files, private keys, certificate stores and this repository's own rules are never staged automatically.
        </p>
        <Field label="Always stage (one pattern a line)">
          <textarea rows={3} value={always} onChange={(e) => (setSaved(false), setAlways(e.target.value))} />
        </Field>
        <Field label="Never stage (one pattern a line)">
          <textarea rows={3} value={never} onChange={(e) => (setSaved(false), setNever(e.target.value))} />
        </Field>
        <PatternTester />
      </fieldset>

      <fieldset>
        <legend>Formatting</legend>
        <div className="autocommit-row">
          <Toggle label="Format before committing" checked={policy.format_on_commit} onChange={(v) => set('format_on_commit', v)} />
          <span>Format before committing</span>
        </div>
        <Field label="Format command" hint="{files} stands for the staged files. A command typed here is approved for this computer when you save.">
          <input value={text('format_command')} onChange={(e) => set('format_command', orNull(e.target.value))} />
        </Field>
      </fieldset>

      <fieldset>
        <legend>Pull and push</legend>
        <div className="autocommit-row">
          <Toggle label="Push after a commit" checked={policy.auto_push} onChange={(v) => set('auto_push', v)} />
          <span>Push after a commit</span>
        </div>
        <Field label="Push delay (ms)" hint="A newer commit or Cancel push stops a push that still waits.">
          <input type="number" min={0} value={policy.push_delay_ms} onChange={(e) => set('push_delay_ms', Number(e.target.value))} />
        </Field>
        <div className="autocommit-row">
          <Toggle label="Open a pull request after the push" checked={policy.auto_open_pr} onChange={(v) => set('auto_open_pr', v)} />
          <span>Open a pull request after the push (once per branch)</span>
        </div>
        <Field label="Pull request base branch" hint="Empty: the remote's default branch.">
          <input value={text('pr_base_branch')} onChange={(e) => set('pr_base_branch', orNull(e.target.value))} />
        </Field>
        <div className="autocommit-row">
          <Toggle label="Fetch when the window gains focus" checked={policy.auto_fetch_on_focus} onChange={(v) => set('auto_fetch_on_focus', v)} />
          <span>Fetch when the window gains focus</span>
        </div>
        <div className="autocommit-row">
          <Toggle label="Stash around a pull" checked={policy.auto_stash_on_pull} onChange={(v) => set('auto_stash_on_pull', v)} />
          <span>Stash around a pull</span>
          <Toggle label="Rebase on pull" checked={policy.auto_rebase_on_pull} onChange={(v) => set('auto_rebase_on_pull', v)} />
          <span>Rebase on pull for these branches:</span>
        </div>
        <Field label="Rebase branches (one a line)">
          <textarea rows={2} value={rebaseBranches} onChange={(e) => (setSaved(false), setRebaseBranches(e.target.value))} />
        </Field>
      </fieldset>

      <fieldset>
        <legend>Identity and signing</legend>
        <Field label="Name">
          <input value={text('identity_name')} onChange={(e) => set('identity_name', orNull(e.target.value))} />
        </Field>
        <Field label="E-mail">
          <input value={text('identity_email')} onChange={(e) => set('identity_email', orNull(e.target.value))} />
        </Field>
        <div className="autocommit-row">
          <Toggle label="Sign commits" checked={policy.sign_commits} onChange={(v) => set('sign_commits', v)} />
          <span>Sign commits</span>
        </div>
        <Field label="Signature kind">
          <select value={policy.sign_kind} onChange={(e) => set('sign_kind', e.target.value)}>
            {SIGN_KINDS.map((k) => (
              <option key={k}>{k}</option>
            ))}
          </select>
        </Field>
        <Field label="Signing key" hint="A key Git can use: a key file or public key for ssh, a key id otherwise.">
          <input value={text('sign_key')} onChange={(e) => set('sign_key', orNull(e.target.value))} />
        </Field>
        <div className="autocommit-row">
          <Button small onClick={() => void apply('identity')}>
            Apply identity now
          </Button>
          <Button small onClick={() => void apply('signing')}>
            Apply signing now
          </Button>
        </div>
        {applyNote && <p className="autocommit-hint" role="status">{applyNote}</p>}
        <ErrorText error={applyError} />
      </fieldset>

      <div className="autocommit-row">
        <Button type="submit" variant="primary" busy={saving}>
          Save rules
        </Button>
        {saved && <span role="status">Saved.</span>}
      </div>
      <ErrorText error={saveError} />

    </form>
  );
}

// Tries one pattern against one path the way a pass decides.
function PatternTester() {
  const [path, setPath] = useState('');
  const [pattern, setPattern] = useState('');
  const [answer, setAnswer] = useState<boolean | null>(null);
  const [error, setError] = useState<string | null>(null);
  const test = async () => {
    setError(null);
    try {
      setAnswer(await autoCommitApi.matchRule(path, pattern));
    } catch (e) {
      setError(errorText(e));
    }
  };
  return (
    <div className="autocommit-row">
      <Field label="Try a path">
        <input value={path} onChange={(e) => (setAnswer(null), setPath(e.target.value))} />
      </Field>
      <Field label="Against a pattern">
        <input value={pattern} onChange={(e) => (setAnswer(null), setPattern(e.target.value))} />
      </Field>
      <Button small onClick={() => void test()} disabled={pattern.trim() === ''}>
        Try
      </Button>
      {answer !== null && <span role="status">{answer ? 'Matches' : 'Does not match'}</span>}
      <ErrorText error={error} />
    </div>
  );
}
