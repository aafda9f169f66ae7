// Keeps a render error in the view region it happened in: React unmounts everything up to the
// nearest boundary, so without one a single faulty view blanks the whole window with nothing said.
// The region shows the error and a way to render the view again; the rail, the banners and the
// other regions stay as they are.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Button } from '../../components/ui';
import { errorText } from '../../lib/format';
import './shell.css';

interface Props {
  /** The view as the user names it, e.g. "Settings". */
  name: string;
  children: ReactNode;
}

type State = { failed: false } | { failed: true; error: unknown };

export class ViewBoundary extends Component<Props, State> {
  state: State = { failed: false };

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
      <div className="shell-view-failed" role="alert">
        <p className="qm-empty-title">The {this.props.name} view stopped on an error</p>
        <p className="shell-view-failed-text">{errorText(this.state.error)}</p>
        <p className="shell-view-failed-note">The rest of the window still works.</p>
        <Button onClick={() => this.setState({ failed: false })}>Try again</Button>
      </div>
    );
  }
}
