// The window does not close over unsaved text. The shell asks the page before it closes a
// window (the page's "beforeunload"); while an editor holds unsaved text the page holds the
// close back, asks in its own words (Save, Discard, Cancel) and, after Save or Discard, closes
// the window itself.
import { useEffect } from 'react';
import { useUnsavedQuestion } from '../../components/UnsavedQuestion';
import { unsavedFiles } from '../../lib/unsavedEdits';

export function UnsavedEditsGuard() {
  const { ask, dialog } = useUnsavedQuestion();
  useEffect(() => {
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      if (unsavedFiles().length === 0) return;
      e.preventDefault();
      e.returnValue = 'unsaved changes';
      // Asked once the refused close is over; the list is read again then.
      setTimeout(() => void ask(unsavedFiles()).then((goOn) => goOn && window.close()));
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [ask]);
  return <>{dialog}</>;
}
