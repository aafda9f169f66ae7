// The history of one repository: the commit graph (paged, optionally over every branch) or the
// results of a search, the chosen commit's details, and a file's history or blame. A commit's
// context menu starts a branch or a tag there, or copies its id.
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import {
  commitLabels,
  emptyGraph,
  graphOutdated,
  loadNextPage,
  searchLog,
  searchModes,
  searchProgressEvent,
  stopSearch,
  type GraphState,
  type SearchMode,
  type SearchProgress,
} from '../../api/history';
import type { CommitInfo, LogSearchResult, RefMap } from '../../api/types';
import { Button, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { useNativeEvent } from '../../lib/events';
import { plural } from '../../lib/format';
import { onRepoChanged, samePath } from '../../state/repoChanges';
import { useRepoState } from '../../state/repoState';
import { CommitDetails, type FileTool } from './CommitDetails';
import { CommitActions, type MenuTarget } from './CommitMenu';
import { FileTools } from './FileTools';
import { DropHint, useDropClassify, type DropOffer } from './DropHint';
import { CommitList } from './GraphList';
import { repoRelative } from '../repo/StackTraceDialog';
import '../repo/repo.css';
import './history.css';

export default function HistoryView({
  repoPath,
  refreshKey = 0,
  openFile = null,
}: {
  repoPath: string;
  refreshKey?: number;
  /** A file of the repository to show at a line as it stands now; each new object opens it again. */
  openFile?: { file: string; line: number } | null;
}) {
  const { status } = useRepoState(repoPath);
  const [all, setAll] = useState(false);
  const [graph, setGraph] = useState<GraphState>(emptyGraph);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [refs, setRefs] = useState<RefMap>({});
  const [selected, setSelected] = useState<CommitInfo | null>(null);
  const [tool, setTool] = useState<FileTool | null>(null);
  const [menu, setMenu] = useState<MenuTarget | null>(null);

  const [query, setQuery] = useState('');
  const [mode, setMode] = useState<SearchMode>('all');
  const [search, setSearch] = useState<(LogSearchResult & { all: boolean; stopped?: boolean }) | null>(null);
  // The search under way: its id (for its progress and its stop), when it began and how far it is.
  const [searching, setSearching] = useState<{ id: string; all: boolean; started: number; progress: SearchProgress | null } | null>(
    null,
  );
  const [searchError, setSearchError] = useState<unknown>(null);
  const searchSeq = useRef(0);
  useNativeEvent<SearchProgress>(
    searchProgressEvent,
    (p) => setSearching((s) => (s && p && p.search_id === s.id ? { ...s, progress: p } : s)),
    searching !== null,
  );
  // A plain second count while no progress has come, so a long search never looks stuck.
  const [, tick] = useState(0);
  useEffect(() => {
    if (!searching) return;
    const timer = setInterval(() => tick((n) => n + 1), 1000);
    return () => clearInterval(timer);
  }, [searching]);

  // One page at a time, and never a page for a graph that has been replaced since.
  const generation = useRef(0);
  const busy = useRef(false);

  const loadMore = useCallback(
    (from: GraphState) => {
      if (busy.current || !from.hasMore) return;
      busy.current = true;
      const gen = generation.current;
      setLoading(true);
      const settle = () => {
        // Released before the new rows render, so the list can ask for the next page at once.
        busy.current = false;
        setLoading(false);
      };
      loadNextPage(repoPath, from, all).then(
        (next) => {
          if (gen !== generation.current) return;
          settle();
          setGraph(next);
          setSelected((cur) => cur ?? next.rows[0] ?? null);
        },
        (e) => {
          if (gen !== generation.current) return;
          settle();
          setError(e);
        },
      );
    },
    [repoPath, all],
  );

  // Bumped to read the graph again from its start.
  const [reloads, setReloads] = useState(0);

  // Which graph the rows shown belong to: read again for the same one (Refresh, a change to the
  // repository), they stay until its first page replaces them, so the list keeps its place and
  // the keyboard's focus instead of giving way to a spinner.
  const shownFor = useRef<{ repoPath: string; all: boolean } | null>(null);
  useEffect(() => {
    generation.current += 1;
    busy.current = false;
    const same = shownFor.current?.repoPath === repoPath && shownFor.current.all === all;
    shownFor.current = { repoPath, all };
    if (!same) setGraph(emptyGraph);
    setError(null);
    loadMore(emptyGraph);
    commitLabels(repoPath).then(setRefs, () => setRefs({}));
  }, [repoPath, all, refreshKey, reloads, loadMore]);

  // After a change to the repository (here or anywhere else in the window) the labels are read
  // again; the graph only when its commits may differ, so a new branch or tag keeps the place.
  const shown = useRef({ refs, graph, all });
  shown.current = { refs, graph, all };
  useEffect(
    () =>
      onRepoChanged((p) => {
        if (!samePath(p, repoPath)) return;
        commitLabels(repoPath).then((next) => {
          const now = shown.current;
          if (graphOutdated(now.refs, next, now.graph.rows, now.all)) setReloads((n) => n + 1);
          setRefs(next);
        }, () => undefined);
      }),
    [repoPath],
  );

  useEffect(() => {
    setSelected(null);
    setTool(null);
    setSearch(null);
    setMenu(null);
  }, [repoPath]);

  useEffect(() => {
    if (openFile) setTool({ kind: 'blame', file: openFile.file, revspec: 'HEAD', line: openFile.line });
  }, [openFile]);

  const openMenu = useCallback((commit: CommitInfo, at: { x: number; y: number }) => setMenu({ commit, ...at }), []);
  const closeMenu = useCallback(() => setMenu(null), []);

  const onNearEnd = useCallback(() => loadMore(graph), [loadMore, graph]);

  const startSearch = (q: string) => {
    const mine = ++searchSeq.current;
    const id = `history-${mine}-${Date.now()}`;
    const scope = all;
    setSearching({ id, all: scope, started: Date.now(), progress: null });
    setSearchError(null);
    setSearchNote(null);
    searchLog(repoPath, q, mode, scope, id).then(
      (r) => {
        if (mine !== searchSeq.current) return;
        setSearch({ ...r, all: scope });
        setSearching(null);
        // The details follow the results: the commit shown stays when it is among them, else the
        // first result is shown (or nothing, when nothing matched).
        setSelected((cur) => (cur && r.commits.some((c) => c.oid === cur.oid) ? cur : (r.commits[0] ?? null)));
      },
      (e) => {
        if (mine !== searchSeq.current) return;
        setSearchError(e);
        setSearching(null);
      },
    );
  };

  // Stopping asks the native side to end the walk and stops waiting for it at once.
  const [searchNote, setSearchNote] = useState<string | null>(null);
  const stopSearching = (say = true) => {
    if (!searching) return;
    searchSeq.current += 1;
    void stopSearch(repoPath, searching.id).catch(() => undefined);
    setSearching(null);
    if (say) setSearchNote('The search was stopped. Search in Message, Author, File or Commit id alone for a faster one.');
  };

  const runSearch = (e: FormEvent) => {
    e.preventDefault();
    const q = query.trim();
    if (!q) {
      setSearch(null);
      return;
    }
    startSearch(q);
  };

  const clearSearch = () => {
    stopSearching(false);
    setSearchNote(null);
    setSearchError(null);
    setQuery('');
    setSearch(null);
    setSearchError(null);
  };

  // A commit named by id (a parent, a blamed line): from what is loaded, else looked up.
  const selectOid = (oid: string) => {
    const known = graph.rows.find((r) => r.oid === oid) ?? search?.commits.find((c) => c.oid === oid);
    if (known) {
      setSelected(known);
      return;
    }
    api.logSearch(repoPath, oid, 'oid', 1).then(
      (r) => r.commits[0] && setSelected(r.commits[0]),
      setError,
    );
  };

  // A commit id, link, path or name pasted or dropped into the search box.
  const drop = useDropClassify('history');
  useEffect(drop.clear, [repoPath, drop.clear]);
  const [dropError, setDropError] = useState<unknown>(null);
  const showDropped = async (id: string) => {
    setDropError(null);
    const known = graph.rows.find((r) => r.oid.startsWith(id.toLowerCase()));
    if (known) {
      setSelected(known);
      drop.clear();
      return;
    }
    try {
      const r = await api.logSearch(repoPath, id, 'oid', 1);
      if (r.commits[0]) {
        setSelected(r.commits[0]);
        drop.clear();
      } else setDropError(`No commit ${id} in this repository.`);
    } catch (e) {
      setDropError(e);
    }
  };
  const dropOffer = (): DropOffer => {
    const g = drop.guess;
    if (!g) return null;
    switch (g.action.action) {
      case 'checkout_commit':
      case 'reveal_commit':
        return { label: 'Show the commit', run: () => showDropped(g.payload) };
      case 'open_url':
        return {
          label: 'Open the link',
          run: () => api.openUrl(g.payload).then(drop.clear, setDropError),
        };
      case 'open_file': {
        const file = repoRelative(g.payload, repoPath);
        if (!file) return null;
        return {
          label: "Show the file's history",
          run: () => {
            setTool({ kind: 'history', file, revspec: 'HEAD' });
            drop.clear();
          },
        };
      }
      case 'search':
        return {
          label: 'Search for it',
          run: () => {
            setQuery(g.payload);
            drop.clear();
            startSearch(g.payload);
          },
        };
      default:
        return null;
    }
  };
  const dropElse = (): string =>
    drop.guess?.action.action === 'clone'
      ? 'A repository to clone: use Clone… in the repository list.'
      : drop.guess?.action.action === 'open_file'
        ? 'The path is not inside this repository.'
        : '';

  return (
    <div className="qm-history">
      <div className="qm-history-bar">
        <form className="qm-history-search" role="search" onSubmit={runSearch}>
          <input
            type="search"
            className="qm-input"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            placeholder="Search commits"
            aria-label="Search commits"
            {...drop.boxProps}
          />
          <select className="qm-input" value={mode} onChange={(e) => setMode(e.target.value as SearchMode)} aria-label="Search in">
            {searchModes.map((m) => (
              <option key={m.id} value={m.id}>
                {m.label}
              </option>
            ))}
          </select>
          <Button type="submit" busy={searching !== null}>
            Search
          </Button>
          {searching && (
            <Button variant="ghost" onClick={() => stopSearching()}>
              Stop
            </Button>
          )}
          {search && !searching && (
            <Button variant="ghost" onClick={clearSearch}>
              Clear search
            </Button>
          )}
        </form>
        <label className="qm-check">
          <input type="checkbox" checked={all} onChange={(e) => setAll(e.target.checked)} /> All branches
        </label>
      </div>
      <ErrorText error={searchError} />
      <DropHint guess={drop.guess} error={drop.error} offer={dropOffer()} onDismiss={drop.clear}>
        {dropElse()}
      </DropHint>
      <ErrorText error={dropError} />
      {searchNote && !searching && (
        <p className="qm-muted qm-search-summary" role="status">
          {searchNote}
        </p>
      )}
      {searching && (
        <p className="qm-muted qm-search-summary qm-search-progress" role="status">
          <Spinner small label="" />{' '}
          {searching.progress
            ? `Searched ${searching.progress.scanned.toLocaleString()} commits ${searching.all ? 'of every branch' : 'of this branch'}, ${plural(searching.progress.matched, 'match', 'matches')} so far…`
            : `Searching ${searching.all ? 'every branch' : 'this branch'}… ${Math.floor((Date.now() - searching.started) / 1000)} s`}
        </p>
      )}
      {search && !searching && (
        <p className="qm-muted qm-search-summary" role="status">
          {search.matched === 0
            ? `No commit matches on ${search.all ? 'any branch' : 'this branch'} (${plural(search.scanned, 'commit')} searched).`
            : `${plural(search.matched, 'matching commit')} of ${search.scanned} searched ${search.all ? 'on every branch' : 'on this branch'}${search.truncated ? ' (stopped at the limit)' : ''}.`}
        </p>
      )}
      {status?.shallow && (
        <p className="qm-muted qm-history-note" role="note">
          A shallow clone: its history was fetched only so far, and the graph stops where it is cut (marked “history cut”).
          The older commits are not in this clone: a full clone, or “git fetch --unshallow” run outside the window, brings them.
        </p>
      )}
      <CommitActions repoPath={repoPath} target={menu} onClose={closeMenu} commits={search ? search.commits : graph.rows} />
      <div className="qm-history-body">
        <div className="qm-history-list">
          <ErrorText error={error} />
          {search ? (
            <CommitList
              commits={search.commits}
              refs={refs}
              selected={selected?.oid ?? null}
              onSelect={setSelected}
              label="Matching commits"
              onMenu={openMenu}
            />
          ) : graph.rows.length === 0 ? (
            loading ? <Spinner label="Loading the history" /> : !error && <EmptyState title="No commits yet." />
          ) : (
            <CommitList
              commits={graph.rows}
              refs={refs}
              selected={selected?.oid ?? null}
              onSelect={setSelected}
              label="Commit graph"
              onNearEnd={onNearEnd}
              onMenu={openMenu}
              graph
            />
          )}
          {loading && graph.rows.length > 0 && (
            <div className="qm-history-more" role="status">
              <Spinner small label="" /> Loading more commits…
            </div>
          )}
        </div>
        <div className="qm-history-side">
          {tool && (
            <FileTools
              repoPath={repoPath}
              tool={tool}
              onClose={() => setTool(null)}
              onSelect={setSelected}
              onSelectOid={selectOid}
            />
          )}
          {selected ? (
            <CommitDetails repoPath={repoPath} commit={selected} onOpenTool={setTool} onSelectOid={selectOid} />
          ) : (
            !loading && graph.rows.length > 0 && <EmptyState title="Choose a commit to see its changes." />
          )}
        </div>
      </div>
    </div>
  );
}
