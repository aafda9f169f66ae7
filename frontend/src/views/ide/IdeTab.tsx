// The IDE workspace of one repository: its file tree, the open files in the editor with their
// code intelligence, and below them search and replace, the refactors, the AI answers, tasks, problems, the outline of the file
// in front, the language servers, the debugger and the PHP project. A banner says whether the user
// trusts the repository (tasks, project checks, language servers and debug adapters run only then)
// and switches it.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { ideApi, type IdeDiagnostic, type IdeTrustStatus } from '../../api/ide';
import { Button, ErrorText, TabPanel, Tabs, Toggle } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { EditorTabs, type OpenFile } from './EditorTabs';
import { FileTree } from './FileTree';
import { RepoIntel } from './languageClient';
import { OutlinePanel } from './OutlinePanel';
import { ProblemsPanel } from './ProblemsPanel';
import { SearchPanel } from './SearchPanel';
import { ServersPanel } from './ServersPanel';
import { AiPanel, type FixRequest } from './AiPanel';
import type { EditorSelection } from '../../monaco/CodeView';
import { TasksPanel } from './TasksPanel';
import { DebugPanel } from './debug/DebugPanel';
import { editorDebugView, useDebugger } from './debug/useDebugger';
import { PhpPanel } from './php/PhpPanel';
import { RefactorPanel, type RefactorRequest } from './refactor';
import './ide.css';

type Panel = 'search' | 'refactor' | 'ai' | 'tasks' | 'problems' | 'outline' | 'servers' | 'debug' | 'php';

/** The editable text of a file as the viewer answers it, or why there is none. */
async function readForEditing(repoPath: string, rel: string): Promise<Pick<OpenFile, 'text' | 'saved' | 'problem'>> {
  const view = await ideApi.viewFile(repoPath, rel);
  if (view.kind === 'text' && !view.truncated) return { text: view.content, saved: view.content };
  if (view.kind === 'binary') return { text: null, saved: null, problem: 'It holds binary content.' };
  if (view.kind === 'image') return { text: null, saved: null, problem: 'It is an image.' };
  return { text: null, saved: null, problem: `It is too large to edit here (${view.size} bytes).` };
}

function TrustBanner({ status, onChange }: { status: IdeTrustStatus; onChange: (s: IdeTrustStatus) => void }) {
  const action = useAction();
  const set = (trusted: boolean) =>
    void action.run(async () => {
      onChange(await ideApi.setTrust(status.repo_path, trusted));
    });
  return (
    <div className={`ide-trust${status.trusted ? ' ide-trusted' : ''}`} role="region" aria-label="Project trust">
      {status.trusted ? (
        <span>You trust this repository: its tasks, project checks and language servers may run.</span>
      ) : (
        <span>
          This repository is not trusted: its tasks, project checks and language servers do not run, and the built-in index answers hovers and definitions. Trust it only if you know where it
          came from.
        </span>
      )}
      <label className="ide-trust-switch">
        Trusted
        <Toggle checked={status.trusted} disabled={action.busy} onChange={set} label="Trust this repository" />
      </label>
      <ErrorText error={action.error ? `The trust could not be changed: ${action.error}` : null} />
    </div>
  );
}

/** A file another view asks to show at a line (a problem it found); `n` makes each request new. */
export interface IdeReveal {
  rel: string;
  line: number;
  n: number;
}

export function IdeTab({ repoPath, reveal }: { repoPath: string; reveal?: IdeReveal | null }) {
  const trust = useAsync(() => ideApi.trustStatus(repoPath), [repoPath]);
  const [files, setFiles] = useState<OpenFile[]>([]);
  const [active, setActive] = useState<string | null>(null);
  const [panel, setPanel] = useState<Panel>('search');
  const [openError, setOpenError] = useState<string | null>(null);
  const [refactor, setRefactor] = useState<RefactorRequest | null>(null);
  const [selection, setSelection] = useState<{ rel: string; range: EditorSelection } | null>(null);
  const [fix, setFix] = useState<FixRequest | null>(null);

  const change = useCallback((rel: string, part: Partial<OpenFile>) => {
    setFiles((prev) => prev.map((f) => (f.rel === rel ? { ...f, ...part } : f)));
  }, []);

  const open = useCallback(
    (rel: string, line?: number) => {
      setActive(rel);
      setOpenError(null);
      const reveal = line ? { line, key: Date.now() } : null;
      let known = false;
      setFiles((prev) => {
        known = prev.some((f) => f.rel === rel);
        return known ? prev.map((f) => (f.rel === rel && reveal ? { ...f, reveal } : f)) : [...prev, { rel, text: null, saved: null, reveal }];
      });
      if (known) return;
      readForEditing(repoPath, rel).then(
        (read) => change(rel, read),
        (e) => {
          setOpenError(`${rel} could not be opened: ${String(e)}`);
          setFiles((prev) => prev.filter((f) => f.rel !== rel));
        },
      );
    },
    [repoPath, change],
  );

  // Shown with the problems it came from.
  useEffect(() => {
    if (!reveal) return;
    open(reveal.rel, reveal.line);
    setPanel('problems');
  }, [reveal, open]);

  const close = (rel: string) => {
    const left = files.filter((f) => f.rel !== rel);
    setFiles(left);
    if (active === rel) setActive(left.length ? left[left.length - 1].rel : null);
  };

  // Tabs follow a moved file; a moved folder takes its files along.
  const moved = (from: string, to: string) => {
    const follow = (rel: string) => (rel === from ? to : rel.startsWith(`${from}/`) ? to + rel.slice(from.length) : rel);
    setFiles((prev) => prev.map((f) => ({ ...f, rel: follow(f.rel) })));
    setActive((a) => (a ? follow(a) : a));
  };
  const deleted = (rel: string) => {
    const gone = (path: string) => path === rel || path.startsWith(`${rel}/`);
    const left = files.filter((f) => !gone(f.rel));
    setFiles(left);
    if (active && gone(active)) setActive(left.length ? left[left.length - 1].rel : null);
  };
  // Files the replace rewrote are read again where the editor holds no unsaved text.
  const replaced = (rels: string[]) => {
    for (const f of files) {
      if (!rels.includes(f.rel) || f.text !== f.saved) continue;
      readForEditing(repoPath, f.rel).then((read) => change(f.rel, read), () => {});
    }
  };

  const refactorAtCursor = useCallback((rel: string, mode: 'rename' | 'usages', line: number, column: number, symbol: string) => {
    setRefactor({ mode, rel, line, column, symbol, key: Date.now() });
    setPanel('refactor');
  }, []);
  const fixDiagnostic = (diagnostic: IdeDiagnostic) => {
    setFix({ diagnostic, key: Date.now() });
    setPanel('ai');
  };
  const refactorPath = (rel: string) => {
    setRefactor({ mode: 'move', rel, key: Date.now() });
    setPanel('refactor');
  };
  const refactored = (change: { rewritten: string[]; moved?: { from: string; to: string }; deleted?: string }) => {
    if (change.moved) moved(change.moved.from, change.moved.to);
    if (change.deleted) deleted(change.deleted);
    replaced(change.rewritten);
  };

  const trusted = trust.data?.trusted ?? false;
  const intel = useMemo(() => new RepoIntel(repoPath, false), [repoPath]);
  useEffect(() => intel.setTrusted(trusted), [intel, trusted]);
  const debug = useDebugger(repoPath, trust.data?.trusted);
  const idPrefix = 'qm-ide';
  return (
    <div className="ide-view">
      {trust.data && <TrustBanner status={trust.data} onChange={trust.set} />}
      {trust.error && (
        <div className="ide-trust">
          <ErrorText error={`The trust status could not be read: ${trust.error}`} />
          <Button small onClick={() => void trust.reload()}>
            Try again
          </Button>
        </div>
      )}
      <div className="ide-columns">
        <FileTree repoPath={repoPath} onOpenFile={(rel) => open(rel)} onMoved={moved} onDeleted={deleted} onRefactor={refactorPath} />
        <div className="ide-main">
          <ErrorText error={openError} />
          <EditorTabs
            repoPath={repoPath}
            files={files}
            active={active}
            onActivate={setActive}
            onClose={close}
            onChange={change}
            intel={intel}
            onOpen={open}
            onRefactor={refactorAtCursor}
            decorate={(rel) => editorDebugView(debug, rel)}
            onSelection={(rel, range) => setSelection({ rel, range })}
          />
          <div className="ide-bottom">
            <Tabs
              tabs={[
                { id: 'search', label: 'Search' },
                { id: 'refactor', label: 'Refactor' },
                { id: 'ai', label: 'AI' },
                { id: 'tasks', label: 'Tasks' },
                { id: 'problems', label: 'Problems' },
                { id: 'outline', label: 'Outline' },
                { id: 'servers', label: 'Servers' },
                { id: 'debug', label: 'Debug' },
                { id: 'php', label: 'PHP' },
              ]}
              active={panel}
              onChange={(id) => {
                // A fix asked for is run once: leaving the AI panel lets it go.
                if (id !== 'ai') setFix(null);
                setPanel(id as Panel);
              }}
              label="Workspace tools"
              idPrefix={idPrefix}
            />
            <TabPanel idPrefix={idPrefix} id={panel}>
              {panel === 'search' && <SearchPanel repoPath={repoPath} onOpen={open} onReplaced={replaced} />}
              {panel === 'refactor' && <RefactorPanel repoPath={repoPath} request={refactor} onOpen={open} onChanged={refactored} />}
              {panel === 'ai' && <AiPanel repoPath={repoPath} active={active} selection={selection && selection.rel === active ? selection.range : null} fix={fix} onOpen={open} />}
              {panel === 'tasks' && <TasksPanel repoPath={repoPath} trusted={trusted} onOpen={open} />}
              {panel === 'problems' && <ProblemsPanel key={String(trusted)} repoPath={repoPath} onOpen={open} onFix={fixDiagnostic} />}
              {panel === 'outline' && <OutlinePanel key={String(trusted)} intel={intel} rel={active} onOpen={open} />}
              {panel === 'servers' && <ServersPanel key={String(trusted)} repoPath={repoPath} onStarted={(language) => intel.reconnect(language)} />}
              {panel === 'debug' && <DebugPanel repoPath={repoPath} debug={debug} onOpen={open} />}
              {panel === 'php' && <PhpPanel repoPath={repoPath} trusted={trusted} onOpen={open} />}
            </TabPanel>
          </div>
        </div>
      </div>
    </div>
  );
}
