import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmProvider, Dialog, TabPanel, Tabs, unsavedCloseNote, useConfirm, visibleRange, VirtualList } from './ui';

describe('visibleRange', () => {
  it.each([
    // scrollTop, viewport, row, count, expected
    [0, 100, 10, 1000, { start: 0, end: 17 }],
    [500, 100, 10, 1000, { start: 44, end: 67 }],
    [9990, 100, 10, 1000, { start: 993, end: 1000 }],
    [0, 100, 10, 3, { start: 0, end: 3 }],
    [0, 100, 10, 0, { start: 0, end: 0 }],
    // A scroll position left over from a longer list still draws the last rows.
    [50000, 100, 10, 20, { start: 13, end: 20 }],
  ])('top %i, viewport %i, rows of %i, %i rows', (top, vp, h, n, expected) => {
    expect(visibleRange(top, vp, h, n)).toEqual(expected);
  });
});

it('VirtualList draws a screenful of a long list, and the rows further down after scrolling', () => {
  const items = Array.from({ length: 5000 }, (_, i) => `row ${i}`);
  render(
    <VirtualList items={items} rowHeight={20} itemKey={(s) => s} renderRow={(s) => <span>{s}</span>} label="Rows" initialHeight={200} />,
  );
  const list = screen.getByRole('list', { name: 'Rows' });
  expect(screen.queryByText('row 0')).not.toBeNull();
  expect(screen.queryByText('row 4000')).toBeNull();
  expect(list.querySelectorAll('.qm-vrow').length).toBeLessThan(40);
  fireEvent.scroll(list, { target: { scrollTop: 80000 } });
  expect(screen.queryByText('row 4000')).not.toBeNull();
  expect(screen.queryByText('row 0')).toBeNull();
});

function Asker({ onAnswer }: { onAnswer: (yes: boolean) => void }) {
  const confirm = useConfirm();
  return (
    <button type="button" onClick={async () => onAnswer(await confirm({ title: 'Discard changes?', message: 'Gone for good.', confirmLabel: 'Discard', danger: true }))}>
      ask
    </button>
  );
}

describe('confirmation', () => {
  it.each([
    ['the confirm button', async (u: ReturnType<typeof userEvent.setup>) => u.click(screen.getByRole('button', { name: 'Discard' })), true],
    ['the cancel button', async (u: ReturnType<typeof userEvent.setup>) => u.click(screen.getByRole('button', { name: 'Cancel' })), false],
    ['Escape', async (u: ReturnType<typeof userEvent.setup>) => u.keyboard('{Escape}'), false],
    // Enter on the focused (safe) button must not destroy anything.
    ['Enter straight away', async (u: ReturnType<typeof userEvent.setup>) => u.keyboard('{Enter}'), false],
  ])('answering with %s gives %s and closes the dialog', async (_, act2, expected) => {
    const u = userEvent.setup();
    const answers: boolean[] = [];
    render(
      <ConfirmProvider>
        <Asker onAnswer={(y) => answers.push(y)} />
      </ConfirmProvider>,
    );
    await u.click(screen.getByRole('button', { name: 'ask' }));
    expect(screen.getByRole('dialog', { name: 'Discard changes?' })).toBeTruthy();
    expect(document.activeElement?.textContent).toBe('Cancel');
    await act2(u);
    expect(answers).toEqual([expected]);
    expect(screen.queryByRole('dialog')).toBeNull();
    // Focus goes back to what opened the dialog.
    expect(document.activeElement?.textContent).toBe('ask');
  });

  it('keeps Tab inside the dialog', async () => {
    const u = userEvent.setup();
    render(
      <ConfirmProvider>
        <Asker onAnswer={() => undefined} />
      </ConfirmProvider>,
    );
    await u.click(screen.getByRole('button', { name: 'ask' }));
    await u.tab();
    expect(document.activeElement?.textContent).toBe('Discard');
    await u.tab();
    expect(document.activeElement?.textContent).toBe('Cancel');
    await u.tab({ shift: true });
    expect(document.activeElement?.textContent).toBe('Discard');
  });
});

it('Tabs move with the arrow keys, wrap around, and only the active tab is in the Tab order', async () => {
  function Host() {
    const [active, setActive] = useState('a');
    return (
      <Tabs
        tabs={[
          { id: 'a', label: 'Alpha' },
          { id: 'b', label: 'Beta' },
          { id: 'c', label: 'Gamma' },
        ]}
        active={active}
        onChange={setActive}
        label="Views"
        idPrefix="t"
      />
    );
  }
  function WithPanel() {
    const [active, setActive] = useState('a');
    return (
      <>
        <Tabs tabs={[{ id: 'a', label: 'Alpha' }, { id: 'b', label: 'Beta' }]} active={active} onChange={setActive} label="Panels" idPrefix="p" />
        <TabPanel idPrefix="p" id={active}>
          {active}
        </TabPanel>
      </>
    );
  }
  // A tab names only a panel that is drawn: the active one.
  const { unmount } = render(<WithPanel />);
  const controlled = () => screen.getAllByRole('tab').map((t) => t.getAttribute('aria-controls'));
  expect(controlled()).toEqual(['p-panel-a', null]);
  expect(document.getElementById('p-panel-a')).toBeTruthy();
  fireEvent.click(screen.getByRole('tab', { name: 'Beta' }));
  expect(controlled()).toEqual([null, 'p-panel-b']);
  unmount();

  render(<Host />);
  const tab = (name: string) => screen.getByRole('tab', { name });
  act(() => tab('Alpha').focus());
  fireEvent.keyDown(tab('Alpha'), { key: 'ArrowLeft' });
  expect(tab('Gamma').getAttribute('aria-selected')).toBe('true');
  expect(document.activeElement).toBe(tab('Gamma'));
  fireEvent.keyDown(tab('Gamma'), { key: 'ArrowRight' });
  expect(tab('Alpha').getAttribute('aria-selected')).toBe('true');
  expect([tab('Alpha'), tab('Beta'), tab('Gamma')].map((t) => t.tabIndex)).toEqual([0, -1, -1]);
});

describe('a tab strip wider than its room', () => {
  it('stays one row and steps sideways by whole tabs with its end buttons, each available only where there is more', () => {
    // The strip is 300 px wide and holds twelve tabs of 70 px; it clips and scrolls instead of wrapping.
    const widths = { scrollWidth: 840, clientWidth: 300 };
    const saved = Object.keys(widths).map((k) => [k, Object.getOwnPropertyDescriptor(HTMLElement.prototype, k)] as const);
    for (const [k, v] of Object.entries(widths))
      Object.defineProperty(HTMLElement.prototype, k, {
        configurable: true,
        get() {
          return (this as HTMLElement).classList.contains('qm-tabs') ? v : 0;
        },
      });
    const rect = (left: number, width: number) => ({ left, right: left + width, top: 0, bottom: 30, width, height: 30, x: left, y: 0, toJSON: () => ({}) });
    const spy = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      if (this.classList.contains('qm-tabs')) return rect(0, 300) as DOMRect;
      const strip = this.closest('.qm-tabs') as HTMLElement | null;
      const at = /^v-tab-t(\d+)$/.exec(this.id);
      return (at && strip ? rect(Number(at[1]) * 70 - strip.scrollLeft, 70) : rect(0, 0)) as DOMRect;
    });
    try {
      const tabs = Array.from({ length: 12 }, (_, i) => ({ id: `t${i}`, label: `Tab ${i}` }));
      render(<Tabs tabs={tabs} active="t0" onChange={() => {}} label="Views" idPrefix="v" />);
      const strip = screen.getByRole('tablist', { name: 'Views' });
      const earlier = () => screen.getByRole('button', { name: 'Earlier views' }) as HTMLButtonElement;
      const more = () => screen.getByRole('button', { name: 'More views' }) as HTMLButtonElement;
      expect(earlier().disabled).toBe(true);
      // Tab 4 (280 to 350 px) is cut at the right end: it is hidden whole, not shown as a sliver.
      expect(strip.style.clipPath).toBe('inset(0 20px 0 0px)');
      fireEvent.click(more());
      // It comes in to stand at the left end; tab 8, cut now, is hidden in its turn.
      expect(strip.scrollLeft).toBe(280);
      expect(strip.style.clipPath).toBe('inset(0 20px 0 0px)');
      expect(earlier().disabled).toBe(false);
      fireEvent.click(earlier());
      // Back: tab 3, cut at the left end, ends at the right one.
      expect(strip.scrollLeft).toBe(0);
      fireEvent.wheel(strip, { deltaY: 540 });
      expect(strip.scrollLeft).toBe(540);
      // The wheel stops anywhere: tab 7, cut at the left end, is hidden whole.
      expect(strip.style.clipPath).toBe('inset(0 0px 0 20px)');
      // At the end the step stays in place, only unavailable: the tabs do not move under the pointer.
      expect(more().disabled).toBe(true);
      expect(screen.getAllByRole('tab')).toHaveLength(12);
    } finally {
      spy.mockRestore();
      for (const [k, d] of saved) if (d) Object.defineProperty(HTMLElement.prototype, k, d);
    }
  });

  it('keeps the active tab in sight when the strip gets narrower, scrolling only itself', () => {
    // The strip shows 0 to 300 px of its content; the active tab lies at 500 to 580 px.
    let fire: (() => void) | null = null;
    const original = globalThis.ResizeObserver;
    globalThis.ResizeObserver = class {
      constructor(fn: () => void) {
        fire = fn;
      }
      observe() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
    const rect = (left: number, width: number) => ({ left, right: left + width, top: 0, bottom: 30, width, height: 30, x: left, y: 0, toJSON: () => ({}) });
    const spy = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const strip = this.closest('.qm-tabs') as HTMLElement | null;
      if (this.classList.contains('qm-tabs')) return rect(0, 300) as DOMRect;
      if (this.id === 'v-tab-t5' && strip) return rect(500 - strip.scrollLeft, 80) as DOMRect;
      return rect(0, 0) as DOMRect;
    });
    const page = vi.fn();
    const hadScroll = HTMLElement.prototype.scrollIntoView;
    HTMLElement.prototype.scrollIntoView = page;
    try {
      const tabs = Array.from({ length: 8 }, (_, i) => ({ id: `t${i}`, label: `Tab ${i}` }));
      render(<Tabs tabs={tabs} active="t5" onChange={() => {}} label="Views" idPrefix="v" />);
      const strip = screen.getByRole('tablist', { name: 'Views' });
      page.mockClear();
      act(() => fire?.());
      expect(strip.scrollLeft).toBe(280);
      // Nothing asked the page around the strip to scroll.
      expect(page).not.toHaveBeenCalled();
    } finally {
      spy.mockRestore();
      HTMLElement.prototype.scrollIntoView = hadScroll;
      globalThis.ResizeObserver = original;
    }
  });
});

describe('a dialog holding typed text', () => {
  function Typing({ onClosed }: { onClosed: () => void }) {
    const [open, setOpen] = useState(false);
    const [text, setText] = useState('');
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          open
        </button>
        {open && (
          <Dialog
            title="Clone these"
            unsaved={text !== ''}
            onClose={() => {
              setOpen(false);
              onClosed();
            }}
          >
            <textarea aria-label="Addresses" value={text} onChange={(e) => setText(e.target.value)} />
          </Dialog>
        )}
      </>
    );
  }

  it.each([
    { typed: '', escapes: 1, what: 'closes on Escape when nothing was typed' },
    { typed: 'https://h.test/a.git', escapes: 2, what: 'says Escape drops the typed text, and closes only on a second Escape' },
  ])('$what, the focus back on what opened it', async ({ typed, escapes }) => {
    const u = userEvent.setup();
    const closed = vi.fn();
    render(<Typing onClosed={closed} />);
    await u.click(screen.getByRole('button', { name: 'open' }));
    const box = screen.getByLabelText('Addresses');
    expect(document.activeElement).toBe(box);
    if (typed) await u.keyboard(typed);
    for (let i = 1; i < escapes; ++i) {
      await u.keyboard('{Escape}');
      expect(screen.getByRole('dialog', { name: 'Clone these' })).toBeTruthy();
      expect(screen.getByRole('alert').textContent).toBe(unsavedCloseNote);
      expect(document.activeElement).toBe(box);
      expect((box as HTMLTextAreaElement).value).toBe(typed);
    }
    await u.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(closed).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'open' }));
  });

  it('asks again once the user typed on after the note', async () => {
    const u = userEvent.setup();
    render(<Typing onClosed={() => undefined} />);
    await u.click(screen.getByRole('button', { name: 'open' }));
    await u.keyboard('a{Escape}b');
    expect(screen.queryByRole('alert')).toBeNull();
    await u.keyboard('{Escape}');
    expect(screen.getByRole('alert').textContent).toBe(unsavedCloseNote);
    expect((screen.getByLabelText('Addresses') as HTMLTextAreaElement).value).toBe('ab');
  });
});
