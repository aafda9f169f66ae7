// Keeps a render error in the view region it happened in: React unmounts everything up to the
// nearest boundary, so without one a single faulty view blanks the whole window with nothing said.
// The region shows the error and a way to render the view again; the rail, the banners and the
// other regions stay as they are.
import { Component, createRef, type ErrorInfo, type ReactNode } from 'react';
import { Button } from './ui';
import { errorText } from '../lib/format';

interface Props {
  /** The view as the user names it, e.g. "Settings". */
  name: string;
  children: ReactNode;
}

type State = { failed: false } | { failed: true; error: unknown };

/** How long the view drawn again is waited for to show its heading. */
const headingWait = 2000;

/**
 * Where the keyboard goes once the view is drawn again: its heading (the name a screen reader
 * reads first), else the view's region, else the place the view is drawn in. Null while the view
 * has drawn none of them yet.
 */
export function retryTarget(place: HTMLElement, waited: boolean): HTMLElement | null {
  const drawn = (e: HTMLElement) => !e.closest('[hidden], [aria-hidden="true"]');
  const heading = [...place.querySelectorAll<HTMLElement>('h1, h2, [role="heading"]')].find(drawn);
  if (heading) return heading;
  if (!waited) return null;
  return place.querySelector<HTMLElement>('section[aria-label], section[aria-labelledby], [role="region"]') ?? place;
}

export class ViewBoundary extends Component<Props, State> {
  state: State = { failed: false };
  private alert = createRef<HTMLDivElement>();
  private retryButton = createRef<HTMLButtonElement>();
  // Set by "Try again" pressed from the keyboard's focus: the button goes with the error, and the
  // focus it held must not fall back to the page's start.
  private retry: { place: HTMLElement; since: number } | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  private tryAgain = () => {
    const place = this.alert.current?.parentElement ?? null;
    const focused = !!this.alert.current && this.alert.current.contains(document.activeElement);
    this.retry = place && focused ? { place, since: Date.now() } : null;
    this.setState({ failed: false });
  };

  componentDidUpdate() {
    if (!this.retry) return;
    if (this.state.failed) {
      // Drawn again, it failed again: the keyboard stays on the new "Try again".
      this.retry = null;
      this.retryButton.current?.focus();
      return;
    }
    this.placeFocus();
  }

  componentWillUnmount() {
    if (this.timer) clearTimeout(this.timer);
  }

  private placeFocus = () => {
    this.timer = null;
    const retry = this.retry;
    if (!retry) return;
    const a = document.activeElement;
    // The user has moved on meanwhile: the focus stays where it is.
    if (a && a !== document.body && a.isConnected) {
      this.retry = null;
      return;
    }
    const target = retryTarget(retry.place, Date.now() - retry.since >= headingWait);
    if (!target) {
      this.timer = setTimeout(this.placeFocus, 50);
      return;
    }
    this.retry = null;
    // A heading or region takes the focus from the script only, never a stop of the Tab key.
    if (!target.matches('button, input, select, textarea, a[href], [tabindex]')) target.setAttribute('tabindex', '-1');
    target.focus();
  };

  static getDerivedStateFromError(error: unknown): State {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    // The page's errors reach the native side as console errors (a driven window writes them to
    // the program's output, and a failed window flow prints them): the stack says where.
    // Some engines' stacks leave out the error's own line: it goes first either way.
    const head = String(error);
    const stack = error instanceof Error && error.stack ? error.stack : '';
    const text = stack.startsWith(head) ? stack : stack ? `${head}\n${stack}` : head;
    console.error(`The ${this.props.name} view failed to render: ${text}${info.componentStack ?? ''}`);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="shell-view-failed" role="alert" ref={this.alert}>
        <p className="qm-empty-title">The {this.props.name} view stopped on an error</p>
        <p className="shell-view-failed-text">{errorText(this.state.error)}</p>
        <p className="shell-view-failed-note">The rest of the window still works.</p>
        <Button ref={this.retryButton} onClick={this.tryAgain}>
          Try again
        </Button>
      </div>
    );
  }
}
