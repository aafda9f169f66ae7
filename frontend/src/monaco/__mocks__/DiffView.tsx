// The editor cannot run in a test window; this stand-in shows the two texts it was given, under
// the label the real editor would announce.
import type { DiffViewProps } from '../DiffView';

export function DiffView({ original, modified, label }: DiffViewProps) {
  return <pre aria-label={label}>{`${original}|${modified}`}</pre>;
}
