// The page's process gives back what a long run of answers left behind. Each answer is parsed,
// cut down to what the page keeps, and dropped; once the answers stop, nothing allocates enough
// to make the script engine collect, so the dropped ones would stay in its heap for as long as
// the window is open. The window's web process offers a function (web_extension/page_memory.cpp
// on the native side) that runs one full collection and returns the freed pages; this asks for
// it once the page is idle, so the collection takes no frame the page is drawing.

type Release = () => void;

let asked = false;

/** Asks for one collection when the page is next idle; a request while one waits is the same one. */
export function releaseMemoryWhenIdle(): void {
  const release = (globalThis as { __qmReleaseMemory?: Release }).__qmReleaseMemory;
  if (typeof release !== 'function' || asked) return;
  asked = true;
  const run = () => {
    asked = false;
    release();
  };
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 2000 });
  else setTimeout(run, 0);
}
