// Whether the window offers the staff console: the Account Center says this account may open it,
// or a console session (or enrolment) is stored on this desktop. Asked again whenever the
// account's connection changes.
import { useEffect, useState } from 'react';
import { accountApi, staffApi } from '../../api/commands';

export const ACCOUNT_CHANGED_EVENT = 'qm-account-changed';

/** Tells the views that follow the account that its connection changed. */
export function announceAccountChange() {
  window.dispatchEvent(new Event(ACCOUNT_CHANGED_EVENT));
}

export function useStaffConsoleVisible(): boolean {
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    let live = true;
    const check = async () => {
      const [status, center] = await Promise.allSettled([staffApi.status(), accountApi.center()]);
      const stored = status.status === 'rejected' || status.value.state !== 'disconnected';
      const allowed = center.status === 'fulfilled' && center.value.can_open_admin;
      if (live) setVisible(stored || allowed);
    };
    void check();
    window.addEventListener(ACCOUNT_CHANGED_EVENT, check);
    return () => {
      live = false;
      window.removeEventListener(ACCOUNT_CHANGED_EVENT, check);
    };
  }, []);
  return visible;
}
