// The problems the last task run of a repository printed ("src/main.c:12:9: warning: ..."), from
// the IDE's Tasks panel or Build & test's tasks alike, so that the IDE's Problems panel shows
// them beside its own checks whichever view ran the task.
import { useSyncExternalStore } from 'react';
import type { IdeDiagnostic } from '../api/ide';

export interface TaskProblems {
  /** The task's command line as shown. */
  command: string;
  problems: IdeDiagnostic[];
}

const byRepo = new Map<string, TaskProblems>();
const listeners = new Set<() => void>();

/** Keeps the problems of the task that just ended in `repoPath`, in place of the last ones. */
export function setTaskProblems(repoPath: string, run: TaskProblems): void {
  byRepo.set(repoPath, run);
  for (const l of listeners) l();
}

export function taskProblemsOf(repoPath: string): TaskProblems | null {
  return byRepo.get(repoPath) ?? null;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The last task run's problems in `repoPath`, followed as they change; null before any. */
export function useTaskProblems(repoPath: string): TaskProblems | null {
  return useSyncExternalStore(subscribe, () => taskProblemsOf(repoPath));
}

/** Forgets every repository's (tests start from none). */
export function clearTaskProblems(): void {
  byRepo.clear();
  for (const l of listeners) l();
}
