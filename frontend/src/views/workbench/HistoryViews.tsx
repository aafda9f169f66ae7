// History played back and laid out in space: a time lapse of how commits and authors
// accumulated, and the commit graph with one lane per author, turned with a slider.
import { useEffect, useState } from 'react';
import { workbenchApi } from '../../api/commands';
import type { CommitGraph3d, TimeLapse } from '../../api/types';
import { Button } from '../../components/ui';
import { useAsync } from '../../lib/useAsync';
import { Chart } from '../insights/Chart';

export function TimeLapseSection({ repoPath }: { repoPath: string }) {
  const [count, setCount] = useState(30);
  const state = useAsync<TimeLapse>(() => workbenchApi.timeLapse(repoPath, count), [repoPath, count]);
  // A picked frame belongs to the answer it was picked in; a new answer starts at its last frame.
  // Derived here rather than reset in an effect, so no render ever shows a stale first frame.
  const [picked, setPicked] = useState<{ data: TimeLapse; frame: number } | null>(null);
  const [playing, setPlaying] = useState(false);
  const frames = state.data?.frames ?? [];
  const lastFrame = Math.max(0, frames.length - 1);
  const frame = picked && picked.data === state.data ? picked.frame : lastFrame;
  const setFrame = (next: number | ((f: number) => number)) =>
    setPicked((p) => {
      if (!state.data) return p;
      const current = p && p.data === state.data ? p.frame : lastFrame;
      return { data: state.data, frame: typeof next === 'function' ? next(current) : next };
    });
  useEffect(() => {
    if (!playing) return;
    const id = setInterval(() => {
      setFrame((f) => {
        if (f + 1 >= frames.length) {
          setPlaying(false);
          return f;
        }
        return f + 1;
      });
    }, 150);
    return () => clearInterval(id);
  }, [playing, frames.length]);
  const total = frames.length ? frames[frames.length - 1].commits_to_date : 0;
  return (
    <Chart
      title="Time lapse"
      state={state}
      empty={(t) => t.frames.length === 0}
      controls={
        <p className="ins-summary">
          <select aria-label="Frames" value={count} onChange={(e) => setCount(Number(e.target.value))}>
            {[30, 60, 200].map((n) => (
              <option key={n} value={n}>
                {n} frames
              </option>
            ))}
          </select>
        </p>
      }
    >
      {(t) => {
        const f = t.frames[Math.min(frame, t.frames.length - 1)];
        return (
          <>
            <p className="ins-summary">
              <Button
                small
                onClick={() => {
                  if (frame >= t.frames.length - 1) setFrame(0);
                  setPlaying((p) => !p);
                }}
              >
                {playing ? 'Pause' : 'Play'}
              </Button>
              <input
                type="range"
                aria-label="Frame"
                min={0}
                max={t.frames.length - 1}
                value={Math.min(frame, t.frames.length - 1)}
                onChange={(e) => {
                  setPlaying(false);
                  setFrame(Number(e.target.value));
                }}
              />
              <span data-testid="lapse-frame">
                {f.date}: {f.commits_to_date} commits, {f.authors_seen} authors
              </span>
              <span className="ins-num">{f.files_in_tree} files at HEAD</span>
            </p>
            <div className="ins-bars" aria-hidden="true">
              {t.frames.map((fr, i) => (
                <span key={i} className="ins-bar" title={`${fr.date}: ${fr.commits_to_date}`}>
                  <span
                    className="ins-bar-fill"
                    style={{ height: `${total ? (fr.commits_to_date / total) * 100 : 0}%`, opacity: i <= frame ? 1 : 0.3 }}
                  />
                </span>
              ))}
            </div>
          </>
        );
      }}
    </Chart>
  );
}

const LANE_COLOURS = ['#0969da', '#1a7f37', '#bf3989', '#9a6700', '#8250df', '#cf222e', '#1b7c83', '#57606a'];

/** The point on the page of a node turned by `angle` (radians) about the vertical axis. */
export function project(x: number, y: number, z: number, angle: number): { sx: number; sy: number; depth: number } {
  return { sx: x * Math.cos(angle) + z * Math.sin(angle), sy: -y, depth: z * Math.cos(angle) - x * Math.sin(angle) };
}

export function Graph3dSection({ repoPath }: { repoPath: string }) {
  const [max, setMax] = useState(120);
  const [turn, setTurn] = useState(30);
  const state = useAsync<CommitGraph3d>(() => workbenchApi.graph3d(repoPath, max), [repoPath, max]);
  return (
    <Chart
      title="3D commit graph"
      state={state}
      empty={(g) => g.nodes.length === 0}
      controls={
        <p className="ins-summary">
          <select aria-label="Commits in the graph" value={max} onChange={(e) => setMax(Number(e.target.value))}>
            {[120, 500, 2000].map((n) => (
              <option key={n} value={n}>
                {n} commits
              </option>
            ))}
          </select>
          <label>
            Turn <input type="range" aria-label="Turn" min={-90} max={90} value={turn} onChange={(e) => setTurn(Number(e.target.value))} />
          </label>
        </p>
      }
    >
      {(g) => {
        const angle = (turn * Math.PI) / 180;
        const scale = 36;
        const placed = new Map(g.nodes.map((n) => [n.oid, project(n.x, n.y, n.z, angle)]));
        const xs = [...placed.values()].map((p) => p.sx);
        const minX = Math.min(...xs);
        const width = (Math.max(...xs) - minX) * scale + 40;
        const height = Math.max(...[...placed.values()].map((p) => p.sy)) * scale + 40;
        const at = (p: { sx: number; sy: number }) => ({ cx: (p.sx - minX) * scale + 20, cy: p.sy * scale + 20 });
        return (
          <>
            <p className="ins-summary" aria-label="Lanes">
              {g.author_lanes.map((a, i) => (
                <span key={a + i}>
                  <span className="ins-swatch" style={{ background: LANE_COLOURS[i % LANE_COLOURS.length] }} /> {a}
                </span>
              ))}
            </p>
            <div className="wb-graph">
              <svg width={width} height={height} role="img" aria-label={`${g.nodes.length} commits on ${g.lane_count} lanes`}>
                {g.edges.map((e, i) => {
                  const a = placed.get(e.from);
                  const b = placed.get(e.to);
                  if (!a || !b) return null;
                  const pa = at(a);
                  const pb = at(b);
                  return <line key={i} x1={pa.cx} y1={pa.cy} x2={pb.cx} y2={pb.cy} className={e.is_merge ? 'wb-edge-merge' : 'wb-edge'} />;
                })}
                {[...g.nodes]
                  .sort((p, q) => placed.get(p.oid)!.depth - placed.get(q.oid)!.depth)
                  .map((n) => {
                    const p = at(placed.get(n.oid)!);
                    return (
                      <circle key={n.oid} cx={p.cx} cy={p.cy} r={n.z > 0 ? 6 : 4} fill={LANE_COLOURS[n.lane % LANE_COLOURS.length]}>
                        <title>{`${n.short_oid} ${n.message} (${n.author})`}</title>
                      </circle>
                    );
                  })}
              </svg>
            </div>
          </>
        );
      }}
    </Chart>
  );
}
