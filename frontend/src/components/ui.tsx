// Shared building blocks of every view: buttons, dialogs (confirmation included), error text,
// spinner, tabs, and a virtual list for long lists. Each keeps keyboard use and labels for
// assistive technology in one place so the views need not repeat them.
import {
  createContext,
  forwardRef,
  useCallback,
  useContext,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type ButtonHTMLAttributes,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { errorText } from '../lib/format';
import './ui.css';

// ---------------------------------------------------------------------------------------------
// Buttons

export type ButtonVariant = 'default' | 'primary' | 'danger' | 'ghost';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  small?: boolean;
  /** Shows a spinner and keeps the button disabled while work runs. */
  busy?: boolean;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'default', small, busy, className, disabled, children, type, ...rest },
  ref,
) {
  const cls = ['qm-btn', `qm-btn-${variant}`, small ? 'qm-btn-small' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <button
      ref={ref}
      type={type ?? 'button'}
      className={cls}
      disabled={disabled || busy}
      aria-busy={busy || undefined}
      {...rest}
    >
      {busy && <Spinner small label="" />}
      {children}
    </button>
  );
});

// ---------------------------------------------------------------------------------------------
// Spinner, error text, empty states, badges

export function Spinner({ small, label = 'Loading' }: { small?: boolean; label?: string }) {
  return (
    <span
      className={`qm-spinner${small ? ' qm-spinner-small' : ''}`}
      role={label ? 'status' : undefined}
      aria-label={label || undefined}
      aria-hidden={label ? undefined : true}
    />
  );
}

/** Shows a failure exactly as the native side worded it. */
export function ErrorText({ error, className }: { error: unknown; className?: string }) {
  if (error === null || error === undefined || error === '') return null;
  return (
    <div className={`qm-error${className ? ` ${className}` : ''}`} role="alert">
      {errorText(error)}
    </div>
  );
}

export function EmptyState({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="qm-empty">
      <div className="qm-empty-title">{title}</div>
      {children && <div className="qm-empty-body">{children}</div>}
    </div>
  );
}

export type BadgeTone = 'neutral' | 'ok' | 'warn' | 'danger' | 'info' | 'accent';

export function Badge({ tone = 'neutral', title, children }: { tone?: BadgeTone; title?: string; children: ReactNode }) {
  return (
    <span className={`qm-badge qm-badge-${tone}`} title={title}>
      {children}
    </span>
  );
}

// ---------------------------------------------------------------------------------------------
// Dialogs

const focusableSelector =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export interface DialogProps {
  title: string;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
  /**
   * The user typed text that closing drops (addresses to clone, say): Escape, or a press beside
   * the dialog, first says so and closes only when repeated; the dialog's own Cancel closes at once.
   */
  unsaved?: boolean;
}

/** What a dialog holding typed text says when Escape would drop it. */
export const unsavedCloseNote = 'Closing drops what you typed. Press Escape again to close anyway.';

/** A modal dialog: focus moves in and stays in, Escape closes, focus returns where it was. */
export function Dialog({ title, onClose, children, footer, wide, unsaved = false }: DialogProps) {
  const titleId = useId();
  const ref = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  const [warned, setWarned] = useState(false);
  const requestClose = () => {
    if (unsaved && !warned) {
      setWarned(true);
      return;
    }
    onCloseRef.current();
  };

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const box = ref.current;
    const first = box?.querySelector<HTMLElement>('[data-autofocus]') ?? box?.querySelector<HTMLElement>(focusableSelector);
    (first ?? box)?.focus();
    return () => before?.focus?.();
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      requestClose();
      return;
    }
    // Any other key after the note (typing on, moving on) asks again at the next Escape.
    if (warned) setWarned(false);
    if (e.key !== 'Tab' || !ref.current) return;
    const items = [...ref.current.querySelectorAll<HTMLElement>(focusableSelector)];
    // Nothing to move to while the dialog's work has every control disabled: the focus stays in
    // the dialog, not on the page behind it.
    if (items.length === 0) {
      e.preventDefault();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    if (e.shiftKey && document.activeElement === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && document.activeElement === last) {
      e.preventDefault();
      first.focus();
    }
  };

  return (
    <div className="qm-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && requestClose()}>
      <div
        ref={ref}
        className={`qm-dialog${wide ? ' qm-dialog-wide' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <h2 id={titleId} className="qm-dialog-title">
          {title}
        </h2>
        <div className="qm-dialog-body">{children}</div>
        {unsaved && warned && (
          <p className="qm-dialog-unsaved" role="alert">
            {unsavedCloseNote}
          </p>
        )}
        {footer && <div className="qm-dialog-footer">{footer}</div>}
      </div>
    </div>
  );
}

export interface ConfirmOptions {
  title: string;
  message: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
}

/** Asks before something that cannot be undone; resolves true only on an explicit yes. */
export function ConfirmDialog({
  title,
  message,
  confirmLabel = 'Confirm',
  cancelLabel = 'Cancel',
  danger,
  onAnswer,
}: ConfirmOptions & { onAnswer: (yes: boolean) => void }) {
  return (
    <Dialog
      title={title}
      onClose={() => onAnswer(false)}
      footer={
        <>
          {/* The safe answer takes the focus first, so Enter never destroys by accident. */}
          <Button data-autofocus onClick={() => onAnswer(false)}>
            {cancelLabel}
          </Button>
          <Button variant={danger ? 'danger' : 'primary'} onClick={() => onAnswer(true)}>
            {confirmLabel}
          </Button>
        </>
      }
    >
      <div className="qm-confirm-message">{message}</div>
    </Dialog>
  );
}

type ConfirmFn = (opts: ConfirmOptions) => Promise<boolean>;

const ConfirmContext = createContext<ConfirmFn | null>(null);

/** Gives the tree one confirmation dialog reachable through useConfirm(). */
export function ConfirmProvider({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState<(ConfirmOptions & { resolve: (yes: boolean) => void }) | null>(null);
  const confirm = useCallback<ConfirmFn>(
    (opts) =>
      new Promise<boolean>((resolve) => {
        setOpen((prev) => {
          // A second question replaces the first, which counts as a no.
          prev?.resolve(false);
          return { ...opts, resolve };
        });
      }),
    [],
  );
  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      {open && (
        <ConfirmDialog
          {...open}
          onAnswer={(yes) => {
            open.resolve(yes);
            setOpen(null);
          }}
        />
      )}
    </ConfirmContext.Provider>
  );
}

/** The confirmation function; outside a provider it falls back to the browser's own question. */
export function useConfirm(): ConfirmFn {
  const ctx = useContext(ConfirmContext);
  return ctx ?? (async (opts) => window.confirm(typeof opts.message === 'string' ? opts.message : opts.title));
}

// ---------------------------------------------------------------------------------------------
// Tabs

export interface TabDef {
  id: string;
  label: ReactNode;
  /** Text for the tab when the label is not plain text. */
  title?: string;
}

/** A tab strip with arrow-key movement; the panel is rendered by the caller under TabPanel. */
export function Tabs({
  tabs,
  active,
  onChange,
  label,
  idPrefix,
}: {
  tabs: TabDef[];
  active: string;
  onChange: (id: string) => void;
  label: string;
  idPrefix: string;
}) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  // One row however many tabs there are: when they do not fit, the strip scrolls sideways (by
  // the wheel, the arrow buttons at its ends, or to the tab chosen by the keys) and the active
  // one is kept in sight. The strip clips rather than showing a scrollbar of its own, which would
  // take the clicks meant for the tabs under it.
  const strip = useRef<HTMLDivElement>(null);
  const [overflow, setOverflow] = useState({ any: false, before: false, after: false });
  const activeIndex = tabs.findIndex((t) => t.id === active);
  const measure = useCallback(() => {
    const el = strip.current;
    if (!el) return;
    const any = el.scrollWidth > el.clientWidth + 1;
    const before = any && el.scrollLeft > 1;
    const after = any && el.scrollLeft + el.clientWidth < el.scrollWidth - 1;
    setOverflow((o) => (o.any === any && o.before === before && o.after === after ? o : { any, before, after }));
    // A tab cut by either end is hidden whole: no sliver of it shows beside the arrows.
    const s = el.getBoundingClientRect();
    let left = 0;
    let right = 0;
    for (const tab of refs.current) {
      if (!tab) continue;
      const t = tab.getBoundingClientRect();
      if (t.left < s.left - 0.5 && t.right > s.left + 0.5) left = Math.max(left, t.right - s.left);
      if (t.right > s.right + 0.5 && t.left < s.right - 0.5) right = Math.max(right, s.right - t.left);
    }
    el.style.clipPath = left || right ? `inset(0 ${Math.round(right)}px 0 ${Math.round(left)}px)` : '';
  }, []);
  // A strip that changes size (a narrower window, a larger text size) keeps the active tab in
  // sight, scrolling only itself sideways: the page around it stays where it is.
  const keepActiveInStrip = useCallback(() => {
    const el = strip.current;
    const tab = refs.current[activeIndex];
    if (el && tab) {
      const s = el.getBoundingClientRect();
      const t = tab.getBoundingClientRect();
      if (t.left < s.left) el.scrollLeft -= s.left - t.left;
      else if (t.right > s.right) el.scrollLeft += t.right - s.right;
    }
    measure();
  }, [activeIndex, measure]);
  useLayoutEffect(() => {
    measure();
    const el = strip.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(keepActiveInStrip);
    ro.observe(el);
    return () => ro.disconnect();
  }, [measure, keepActiveInStrip, tabs.length]);
  useEffect(() => {
    refs.current[activeIndex]?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    measure();
  }, [activeIndex, measure]);
  // An arrow scrolls by whole tabs: the first tab cut at that end comes in to stand at the other.
  const scrollBy = (dir: 1 | -1) => {
    const el = strip.current;
    if (!el) return;
    const s = el.getBoundingClientRect();
    const rects = refs.current.filter((t): t is HTMLButtonElement => !!t).map((t) => t.getBoundingClientRect());
    if (dir > 0) {
      const next = rects.find((t) => t.right > s.right + 0.5);
      el.scrollLeft += next ? Math.max(1, next.left - s.left) : el.clientWidth;
    } else {
      const prev = [...rects].reverse().find((t) => t.left < s.left - 0.5);
      el.scrollLeft = Math.max(0, el.scrollLeft - (prev ? Math.max(1, s.right - prev.right) : el.clientWidth));
    }
    measure();
  };
  const move = (e: KeyboardEvent, index: number) => {
    let next = -1;
    if (e.key === 'ArrowRight') next = (index + 1) % tabs.length;
    else if (e.key === 'ArrowLeft') next = (index - 1 + tabs.length) % tabs.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = tabs.length - 1;
    if (next < 0) return;
    e.preventDefault();
    onChange(tabs[next].id);
    refs.current[next]?.focus();
  };
  return (
    <div className="qm-tabs-frame">
      {/* Both steps stay while the strip overflows, so scrolling it never moves the tabs under the pointer. */}
      {overflow.any && (
        <button
          type="button"
          className="qm-tabs-step"
          aria-label={`Earlier ${label.toLowerCase()}`}
          tabIndex={-1}
          disabled={!overflow.before}
          onClick={() => scrollBy(-1)}
        >
          ‹
        </button>
      )}
      <div
        className="qm-tabs"
        role="tablist"
        aria-label={label}
        ref={strip}
        onScroll={measure}
        onWheel={(e) => {
          const el = strip.current;
          if (!el || el.scrollWidth <= el.clientWidth) return;
          el.scrollLeft += e.deltaX || e.deltaY;
          measure();
        }}
      >
        {tabs.map((t, i) => (
          <button
            key={t.id}
            ref={(el) => {
              refs.current[i] = el;
            }}
            type="button"
            role="tab"
            id={`${idPrefix}-tab-${t.id}`}
            // Only the active tab's panel is drawn: the others would name a panel that is not there.
            aria-controls={t.id === active ? `${idPrefix}-panel-${t.id}` : undefined}
            aria-selected={t.id === active}
            tabIndex={t.id === active ? 0 : -1}
            title={t.title}
            className={`qm-tab${t.id === active ? ' qm-tab-active' : ''}`}
            onClick={() => onChange(t.id)}
            onKeyDown={(e) => move(e, i)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {overflow.any && (
        <button
          type="button"
          className="qm-tabs-step"
          aria-label={`More ${label.toLowerCase()}`}
          tabIndex={-1}
          disabled={!overflow.after}
          onClick={() => scrollBy(1)}
        >
          ›
        </button>
      )}
    </div>
  );
}

export function TabPanel({ idPrefix, id, children }: { idPrefix: string; id: string; children: ReactNode }) {
  return (
    <div
      className="qm-tab-panel"
      role="tabpanel"
      id={`${idPrefix}-panel-${id}`}
      aria-labelledby={`${idPrefix}-tab-${id}`}
    >
      {children}
    </div>
  );
}

// ---------------------------------------------------------------------------------------------
// Virtual list

/** Which rows to draw for a scroll position, with some spare rows above and below. */
export function visibleRange(
  scrollTop: number,
  viewport: number,
  rowHeight: number,
  count: number,
  overscan = 6,
): { start: number; end: number } {
  if (count <= 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const shown = Math.ceil(Math.max(0, viewport) / rowHeight) + 1;
  const start = Math.max(0, Math.min(count - 1, first) - overscan);
  const end = Math.min(count, first + shown + overscan);
  return { start, end };
}

export interface VirtualListProps<T> {
  items: T[];
  rowHeight: number;
  /** Each item's stable key. */
  itemKey: (item: T, index: number) => string;
  renderRow: (item: T, index: number) => ReactNode;
  label: string;
  className?: string;
  /** Told which rows are drawn, so their data can be asked for first. */
  onRangeChange?: (start: number, end: number) => void;
  /** Height used before the element is measured (tests, first paint). */
  initialHeight?: number;
  /** Scrolls so this row is visible; the row stays drawn while out of view, so focus in it is kept. */
  scrollToIndex?: number | null;
  /**
   * An outer element that scrolls this list along with other content (null until it is mounted).
   * The list then takes its full height and draws the rows inside that element's view.
   */
  scroller?: HTMLElement | null;
  /**
   * A list whose rows are the options of one focusable listbox: the keys move the selection, and
   * the row with this id is the one a screen reader announces as current.
   */
  listbox?: { activeId: string | null; describedBy?: string };
}

/** Draws only the rows in view, so a list of thousands costs what a screenful costs. */
export function VirtualList<T>({
  items,
  rowHeight,
  itemKey,
  renderRow,
  label,
  className,
  onRangeChange,
  initialHeight = 800,
  scrollToIndex,
  scroller,
  listbox,
}: VirtualListProps<T>) {
  const ref = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(initialHeight);
  const outer = scroller !== undefined;

  // Where the outer element's view falls on this list. Content above the list can grow or shrink
  // without a scroll, so this is read after every render too; equal values do not render again.
  const place = useCallback(() => {
    const el = ref.current;
    if (!el || !scroller) return;
    const viewTop = scroller.getBoundingClientRect().top + scroller.clientTop;
    setScrollTop(Math.max(0, viewTop - el.getBoundingClientRect().top));
    if (scroller.clientHeight > 0) setHeight(scroller.clientHeight);
  }, [scroller]);

  useLayoutEffect(place);

  useLayoutEffect(() => {
    if (!scroller) return;
    scroller.addEventListener('scroll', place, { passive: true });
    const ro = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(place);
    ro?.observe(scroller);
    return () => {
      scroller.removeEventListener('scroll', place);
      ro?.disconnect();
    };
  }, [scroller, place]);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || outer) return;
    const measure = () => {
      if (el.clientHeight > 0) setHeight(el.clientHeight);
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  useEffect(() => {
    const el = ref.current;
    if (!el || scrollToIndex === null || scrollToIndex === undefined || scrollToIndex < 0) return;
    if (scroller) {
      const top = el.getBoundingClientRect().top - scroller.getBoundingClientRect().top - scroller.clientTop + scrollToIndex * rowHeight;
      if (top < 0) scroller.scrollTop += top;
      else if (top + rowHeight > scroller.clientHeight) scroller.scrollTop += top + rowHeight - scroller.clientHeight;
      return;
    }
    if (outer) return;
    const top = scrollToIndex * rowHeight;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + rowHeight > el.scrollTop + el.clientHeight) el.scrollTop = top + rowHeight - el.clientHeight;
  }, [scrollToIndex, rowHeight, scroller, outer]);

  const { start, end } = visibleRange(scrollTop, height, rowHeight, items.length);

  const rangeRef = useRef(onRangeChange);
  rangeRef.current = onRangeChange;
  useEffect(() => {
    rangeRef.current?.(start, end);
  }, [start, end]);

  const row = (i: number) => (
    <div key={itemKey(items[i], i)} className="qm-vrow" style={{ top: i * rowHeight, height: rowHeight }}>
      {renderRow(items[i], i)}
    </div>
  );
  const rows: ReactNode[] = [];
  const kept = scrollToIndex ?? -1;
  if (kept >= 0 && kept < start && kept < items.length) rows.push(row(kept));
  for (let i = start; i < end; i++) rows.push(row(i));
  if (kept >= end && kept < items.length) rows.push(row(kept));

  return (
    <div
      ref={ref}
      className={`qm-vlist${className ? ` ${className}` : ''}`}
      style={outer ? { overflowY: 'visible', flex: 'none' } : undefined}
      aria-label={label}
      role={listbox ? 'listbox' : 'list'}
      tabIndex={listbox ? 0 : undefined}
      aria-activedescendant={listbox?.activeId ?? undefined}
      aria-describedby={listbox?.describedBy}
      onScroll={outer ? undefined : (e) => setScrollTop(e.currentTarget.scrollTop)}
    >
      <div className="qm-vlist-inner" style={{ height: items.length * rowHeight }}>
        {rows}
      </div>
    </div>
  );
}

// ---------------------------------------------------------------------------------------------
// Small form pieces

export function Field({ label, hint, children }: { label: string; hint?: ReactNode; children: ReactNode }) {
  return (
    <div className="qm-field">
      <label className="qm-field-inner">
        <span className="qm-field-label">{label}</span>
        {children}
      </label>
      {hint && <span className="qm-field-hint">{hint}</span>}
    </div>
  );
}

/** A secret the page sends on and never shows again: masked, never filled in or spell-checked. */
export function SecretInput({ value, onChange, placeholder }: { value: string; onChange: (value: string) => void; placeholder?: string }) {
  return (
    <input
      className="qm-input"
      type="password"
      value={value}
      onChange={(e) => onChange(e.target.value)}
      placeholder={placeholder}
      autoComplete="off"
      spellCheck={false}
    />
  );
}

export function Toggle({
  checked,
  onChange,
  label,
  disabled,
}: {
  checked: boolean;
  onChange: (value: boolean) => void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className={`qm-toggle${checked ? ' qm-toggle-on' : ''}`}
      onClick={() => onChange(!checked)}
    >
      <span className="qm-toggle-knob" />
    </button>
  );
}
