// Loaded on demand; proves that chunks imported by relative name load from the program's scheme.
export function probeAnswer(): string {
  return 'chunk';
}
