import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { dropFocusOffDisabled } from '../test/dropFocus';
import { useAction } from './useAction';

/** A form whose Save is disabled while it saves; with `replaced`, a saved form shows Connect in its place. */
function Form({ work, replaced }: { work: () => Promise<void>; replaced: boolean }) {
  const { busy, error, run } = useAction();
  const [saved, setSaved] = useState(false);
  const save = () =>
    void run(
      async () => {
        await work();
        setSaved(true);
      },
      { then: () => screen.queryByRole('button', { name: 'Connect' }) },
    );
  return (
    <div>
      <input aria-label="Name" disabled={busy} />
      {replaced && saved ? <span><button type="button">Connect</button></span> : <button type="button" disabled={busy} onClick={save}>Save</button>}
      <button type="button">Elsewhere</button>
      {error && <p role="alert">{error}</p>}
    </div>
  );
}

function deferred() {
  let settle!: (ok: boolean) => void;
  const promise = new Promise<void>((ok, no) => (settle = (good) => (good ? ok() : no('it failed'))));
  return { promise, settle };
}

describe('the focus after an action started from the keyboard', () => {
  dropFocusOffDisabled();
  it.each([
    { what: 'a saved form gives it back to Save', replaced: false, ok: true, lands: 'Save' },
    { what: 'a failed save gives it back to Save', replaced: false, ok: false, lands: 'Save' },
    { what: 'a Save the action took away gives it to the control in its place', replaced: true, ok: true, lands: 'Connect' },
  ])('$what, where it fell to the page while Save was disabled', async ({ replaced, ok, lands }) => {
    const d = deferred();
    render(<Form work={() => d.promise} replaced={replaced} />);
    screen.getByRole('button', { name: 'Save' }).focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(screen.getByRole('button', { name: 'Save' })).toHaveProperty('disabled', true));
    expect(document.activeElement).toBe(document.body);
    await act(async () => d.settle(ok));
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('button', { name: lands })));
  });

  it('leaves the focus where the user moved it while the action ran', async () => {
    const d = deferred();
    render(<Form work={() => d.promise} replaced={false} />);
    screen.getByRole('button', { name: 'Save' }).focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(document.activeElement).toBe(document.body));
    await userEvent.tab();
    const elsewhere = screen.getByRole('button', { name: 'Elsewhere' });
    expect(document.activeElement).toBe(elsewhere);
    await act(async () => d.settle(true));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Save' })).toHaveProperty('disabled', false));
    expect(document.activeElement).toBe(elsewhere);
  });
});
