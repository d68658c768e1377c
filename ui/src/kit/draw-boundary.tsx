import { TriangleAlert } from "lucide-react";
import { Component, type ReactNode } from "react";

export interface DrawBoundaryProps {
  /** What the reader is told; the error's own text follows. */
  message: string;
  /** A change of this value (another file, another list) tries drawing again. */
  resetKey: unknown;
  /** Told when a throw is caught (true) and when drawing starts again (false). */
  onCaught?(caught: boolean): void;
  /** The ways on from the failure, given the way to draw again. */
  actions?(retry: () => void): ReactNode;
  children: ReactNode;
}

interface DrawBoundaryState {
  error: unknown;
  key: unknown;
}

/**
 * Keeps a throw while drawing one pane inside that pane: the pane says what
 * went wrong and the rest of the window keeps working.
 */
export class DrawBoundary extends Component<DrawBoundaryProps, DrawBoundaryState> {
  state: DrawBoundaryState = { error: null, key: this.props.resetKey };

  static getDerivedStateFromError(error: unknown) {
    return { error: error ?? new Error("unknown error") };
  }

  static getDerivedStateFromProps(props: DrawBoundaryProps, state: DrawBoundaryState) {
    return props.resetKey === state.key ? null : { error: null, key: props.resetKey };
  }

  componentDidCatch() {
    this.props.onCaught?.(true);
  }

  componentDidUpdate(_: DrawBoundaryProps, before: DrawBoundaryState) {
    if (before.error !== null && this.state.error === null) this.props.onCaught?.(false);
  }

  componentWillUnmount() {
    if (this.state.error !== null) this.props.onCaught?.(false);
  }

  retry = () => this.setState({ error: null });

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const text = error instanceof Error ? error.message : String(error);
    return (
      <div role="alert" className="flex min-h-0 flex-1 flex-col items-center justify-center gap-2 p-10 text-center" data-testid="draw-failed">
        <TriangleAlert className="size-6 text-danger" aria-hidden />
        <p className="text-sm font-medium text-fg">{this.props.message}</p>
        <p className="max-w-md font-mono text-xs break-words text-danger">{text}</p>
        {this.props.actions && <div className="mt-2 flex gap-2">{this.props.actions(this.retry)}</div>}
      </div>
    );
  }
}
