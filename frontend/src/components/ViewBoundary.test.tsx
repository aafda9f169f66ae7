import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { ViewBoundary } from './ViewBoundary';

// The view fails while `failing.now` is set; drawn, it is a region with a heading, or a region alone.
const failing = { now: true };
function View({ heading }: { heading: boolean }) {
  if (failing.now) throw new Error('the view broke');
  return (
    <section aria-label="Settings view">
      {heading && <h1>Settings</h1>}
      <button type="button">Save</button>
    </section>
  );
}

function mount(heading = true) {
  render(
    <div className="shell-view">
      <ViewBoundary name="Settings">
        <View heading={heading} />
      </ViewBoundary>
    </div>,
  );
}

// "Try again" pressed from the keyboard: Tab onto it, then Enter.
async function tryAgainByKeyboard() {
  const button = await screen.findByRole('button', { name: 'Try again' });
  await userEvent.tab();
  expect(document.activeElement).toBe(button);
  await userEvent.keyboard('{Enter}');
}

let quiet: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  failing.now = true;
  quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => quiet.mockRestore());

it.each([
  ['its heading', true, () => screen.getByRole('heading', { name: 'Settings' })],
  ['its region, which has no heading', false, () => screen.getByRole('region', { name: 'Settings view' })],
])('after "Try again" from the keyboard the view drawn again has the focus on %s', async (_, heading, target) => {
  mount(heading);
  failing.now = false;
  await tryAgainByKeyboard();
  await waitFor(() => expect(document.activeElement).toBe(target()), { timeout: 4000 });
  // Reached by script only: Tab goes on from there into the view, not onto the heading again.
  expect(target().getAttribute('tabindex')).toBe('-1');
  await userEvent.tab();
  expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Save' }));
});

it('keeps the keyboard on "Try again" when the view fails once more', async () => {
  mount();
  await tryAgainByKeyboard();
  const again = await screen.findByRole('button', { name: 'Try again' });
  expect(screen.getByRole('alert').textContent).toContain('the view broke');
  await waitFor(() => expect(document.activeElement).toBe(again));
});
