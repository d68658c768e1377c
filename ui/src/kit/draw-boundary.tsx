import { TriangleAlert } from "lucide-react";
import { Component, type ReactNode } from "react";

export interface DrawBoundaryProps {
  /** What the reader is told; the error's own text follows. */
  message: string;
  /** A change of this value (another file, another list) tries drawing again. */
  resetKey: unknown;
  children: ReactNode;
}

/**
 * Keeps a throw while drawing one pane inside that pane: the pane says what
 * went wrong and the rest of the window keeps working.
 */
export class DrawBoundary extends Component<DrawBoundaryProps, { error: unknown; key: unknown }> {
  state = { error: null as unknown, key: this.props.resetKey };

  static getDerivedStateFromError(error: unknown) {
    return { error: error ?? new Error("unknown error") };
  }

  static getDerivedStateFromProps(props: DrawBoundaryProps, state: { error: unknown; key: unknown }) {
    return props.resetKey === state.key ? null : { error: null, key: props.resetKey };
  }

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const text = error instanceof Error ? error.message : String(error);
    return (
      <div role="alert" className="flex min-h-0 flex-1 flex-col items-center justify-center gap-2 p-10 text-center" data-testid="draw-failed">
        <TriangleAlert className="size-6 text-danger" aria-hidden />
        <p className="text-sm font-medium text-fg">{this.props.message}</p>
        <p className="max-w-md font-mono text-xs break-words text-danger">{text}</p>
      </div>
    );
  }
}
