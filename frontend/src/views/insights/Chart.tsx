// One chart's frame: its title, a spinner while it is counted, the command's error text, and a
// line in place of a chart with nothing to show.
import type { ReactNode } from 'react';
import { ErrorText, Spinner } from '../../components/ui';
import type { AsyncState } from '../../lib/useAsync';

export function Chart<T>({
  title,
  state,
  empty,
  emptyText = 'No commits in this window.',
  controls,
  progress,
  children,
}: {
  title: string;
  state: AsyncState<T>;
  empty: (d: T) => boolean;
  emptyText?: string;
  /** What the chart is asked for (window, cut-off), shown whatever the answer. */
  controls?: ReactNode;
  /** How far the work behind the chart has come, shown while it is counted. */
  progress?: ReactNode;
  children: (d: T) => ReactNode;
}) {
  const d = state.data;
  return (
    <section className="ins-chart" aria-label={title}>
      <h3 className="ins-chart-title">
        {title}
        {state.loading && <Spinner small label={`Counting ${title.toLowerCase()}`} />}
      </h3>
      {controls}
      {state.loading && progress}
      {state.error && <ErrorText error={state.error} />}
      {d !== undefined && !state.error && (empty(d) ? <p className="ins-empty">{emptyText}</p> : children(d))}
    </section>
  );
}
