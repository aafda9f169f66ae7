// Replaces state that starts from a value (a form's draft, a typed line number) when that value
// changes, and not when the view first shows. The state already starts from the same value, and
// a replacement made by the effect of the first render lands after an edit the user made before
// React ran its effects (a quick first keystroke on a loaded machine): the edit would be dropped.
import { useEffect, useRef } from 'react';

/** Runs `replace` after each render in which `key` (compared as React compares dependencies)
 *  differs from the render before; never for the first render. */
export function useOnChange(key: unknown, replace: () => void): void {
  const seen = useRef(key);
  const replaceRef = useRef(replace);
  replaceRef.current = replace;
  useEffect(() => {
    if (Object.is(seen.current, key)) return;
    seen.current = key;
    replaceRef.current();
  }, [key]);
}
