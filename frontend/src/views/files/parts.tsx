// Pieces the files views share: a titled panel with its busy state, and a list's load failure
// with a way to try again.
import type { ReactNode } from 'react';
import { Button, ErrorText, Spinner } from '../../components/ui';
import type { AsyncState } from '../../lib/useAsync';

/** "The x could not be read: why. Press Try again." with its button. */
export function LoadError({ what, state }: { what: string; state: Pick<AsyncState<unknown>, 'error' | 'reload'> }) {
  if (!state.error) return null;
  return (
    <div className="fl-load-error">
      <ErrorText error={`${what[0].toUpperCase()}${what.slice(1)} could not be read: ${state.error.replace(/\.$/, '')}. Press Try again.`} />
      <Button small onClick={() => void state.reload()}>
        Try again
      </Button>
    </div>
  );
}

export function Panel({ title, busy, count, children, actions }: { title: string; busy?: boolean; count?: number; children: ReactNode; actions?: ReactNode }) {
  return (
    <section className="fl-section" aria-label={title}>
      <h3 className="fl-heading">
        {title}
        {count !== undefined && count > 0 && <span className="fl-count">{count}</span>}
        {busy && <Spinner small label={`Working on ${title.toLowerCase()}`} />}
        {actions && <span className="fl-actions">{actions}</span>}
      </h3>
      {children}
    </section>
  );
}
