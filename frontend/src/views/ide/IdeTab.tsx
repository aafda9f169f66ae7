// The IDE workspace of one repository: its file tree, the open files in the editor with their
// code intelligence, and below them search and replace, the refactors, the AI answers, tasks, problems, the outline of the file
// in front, the language servers, the debugger and the PHP project. A banner says whether the user
// trusts the repository (tasks, project checks, language servers and debug adapters run only then)
// and switches it. The open files are kept above this view (session.ts), so leaving it loses no
// edit; a tab with unsaved text asks before it closes.
import { useCallback, useEffect, useMemo, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { ideApi, type IdeDiagnostic, type IdeTrustStatus } from '../../api/ide';
import { Button, ErrorText, TabPanel, Tabs, Toggle } from '../../components/ui';
import { useUnsavedQuestion } from '../../components/UnsavedQuestion';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { followDrag } from '../../lib/pointerDrag';
import { EditorTabs } from './EditorTabs';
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
import { closeFiles, followMove, isDirty, patchFile, readForEditing, sessionOf, updateSession, useIdeSession, type OpenFile } from './session';
import './ide.css';

type Panel = 'search' | 'refactor' | 'ai' | 'tasks' | 'problems' | 'outline' | 'servers' | 'debug' | 'php';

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
          This repository is not trusted: its tasks, checks and language servers do not run. Trust it only if you know where it came from.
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

// The tool panel's height as the user left it, for every repository and across restarts.
const toolsHeightKey = 'qm.ideToolsHeight';
export const toolsHeightLimits = [120, 1400] as const;

function clampToolsHeight(h: number): number {
  return Math.round(Math.max(toolsHeightLimits[0], Math.min(toolsHeightLimits[1], h)));
}

function readToolsHeight(): number | null {
  try {
    const v = Number(localStorage.getItem(toolsHeightKey));
    return Number.isFinite(v) && v > 0 ? clampToolsHeight(v) : null;
  } catch {
    return null;
  }
}

/** The tool panel's height: null until the user sets one (the panel then sizes itself). */
function useToolsHeight(): [number | null, (h: number) => void] {
  const [height, setHeight] = useState<number | null>(readToolsHeight);
  const set = useCallback((h: number) => {
    const next = clampToolsHeight(h);
    setHeight(next);
    try {
      localStorage.setItem(toolsHeightKey, String(next));
    } catch {
      // Not kept: the height holds until the view closes.
    }
  }, []);
  return [height, set];
}

/** The edge above the tool panel: dragged, or moved with the arrow keys, it sets the panel's height. */
function ToolsHandle({ height, panel, onChange }: { height: number | null; panel: HTMLElement | null; onChange: (h: number) => void }) {
  const current = () => height ?? panel?.getBoundingClientRect().height ?? toolsHeightLimits[0];
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    const start = current();
    // Up makes the panel taller.
    followDrag(e, (_dx, dy) => onChange(start - dy));
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = e.shiftKey ? 80 : 20;
    if (e.key === 'ArrowUp') onChange(current() + step);
    else if (e.key === 'ArrowDown') onChange(current() - step);
    else return;
    e.preventDefault();
  };
  return (
    <div
      className="ide-bottom-handle"
      role="separator"
      aria-orientation="horizontal"
      aria-label="Height of the tool panel"
      aria-valuenow={Math.round(current())}
      aria-valuemin={toolsHeightLimits[0]}
      aria-valuemax={toolsHeightLimits[1]}
      tabIndex={0}
      title="Drag, or use the arrow keys, to give the tool panel more or less room"
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    />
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
  // The open files live above this view, so that they and their unsaved text outlast it.
  const { files, active } = useIdeSession(repoPath);
  const [panel, setPanel] = useState<Panel>('search');
  const [openError, setOpenError] = useState<string | null>(null);
  const [refactor, setRefactor] = useState<RefactorRequest | null>(null);
  const [selection, setSelection] = useState<{ rel: string; range: EditorSelection } | null>(null);
  const [fix, setFix] = useState<FixRequest | null>(null);
  const unsaved = useUnsavedQuestion();

  const change = useCallback((rel: string, part: Partial<OpenFile>) => patchFile(repoPath, rel, part), [repoPath]);
  const setActive = useCallback((rel: string | null) => updateSession(repoPath, (s) => ({ ...s, active: rel })), [repoPath]);

  const open = useCallback(
    (rel: string, line?: number) => {
      setOpenError(null);
      const reveal = line ? { line, key: Date.now() } : null;
      const known = sessionOf(repoPath).files.some((f) => f.rel === rel);
      updateSession(repoPath, (s) => ({
        active: rel,
        files: known ? s.files.map((f) => (f.rel === rel && reveal ? { ...f, reveal } : f)) : [...s.files, { rel, text: null, saved: null, reveal }],
      }));
      if (known) return;
      readForEditing(repoPath, rel).then(
        (read) => change(rel, read),
        (e) => {
          setOpenError(`${rel} could not be opened: ${String(e)}`);
          closeFiles(repoPath, (r) => r === rel);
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

  // A tab with unsaved text closes only once the user has said what becomes of it.
  const close = (rel: string) =>
    void (async () => {
      const file = sessionOf(repoPath).files.find((f) => f.rel === rel);
      if (file && isDirty(file) && !(await unsaved.ask([{ repoPath, rel }]))) return;
      closeFiles(repoPath, (r) => r === rel);
    })();

  const moved = (from: string, to: string) => followMove(repoPath, from, to);
  const deleted = (rel: string) => closeFiles(repoPath, (path) => path === rel || path.startsWith(`${rel}/`));
  // Files changed on disk are read again where the editor holds no unsaved text.
  const reread = useCallback(
    (rels: string[] | null) => {
      for (const f of sessionOf(repoPath).files) {
        if ((rels && !rels.includes(f.rel)) || f.text === null || isDirty(f)) continue;
        readForEditing(repoPath, f.rel).then((read) => {
          const now = sessionOf(repoPath).files.find((x) => x.rel === f.rel);
          if (now && !isDirty(now)) change(f.rel, read);
        }, () => {});
      }
    },
    [repoPath, change],
  );
  const replaced = (rels: string[]) => reread(rels);
  // Coming back to the IDE (from Changes, say, where a file may have been discarded), the files
  // without unsaved text show what they now hold.
  useEffect(() => reread(null), [reread]);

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
  const [toolsHeight, setToolsHeight] = useToolsHeight();
  const [toolsPanel, setToolsPanel] = useState<HTMLDivElement | null>(null);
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
          <ToolsHandle height={toolsHeight} panel={toolsPanel} onChange={setToolsHeight} />
          <div
            className={`ide-bottom${toolsHeight === null ? '' : ' ide-bottom-sized'}`}
            ref={setToolsPanel}
            style={toolsHeight === null ? undefined : { height: `${toolsHeight}px` }}
          >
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
              {panel === 'debug' && <DebugPanel repoPath={repoPath} debug={debug} onOpen={open} activeFile={active} />}
              {panel === 'php' && <PhpPanel repoPath={repoPath} trusted={trusted} onOpen={open} />}
            </TabPanel>
          </div>
        </div>
      </div>
      {unsaved.dialog}
    </div>
  );
}
