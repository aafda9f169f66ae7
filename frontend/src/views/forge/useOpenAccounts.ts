// The way from a forge view to Settings → Forge accounts, where a missing account or token is
// fixed; null when the view stands outside the application (nothing to navigate).
import { useApp } from '../../state/app';

export function useOpenAccounts(): (() => void) | null {
  let navigate: ReturnType<typeof useApp>['navigate'] | null = null;
  try {
    navigate = useApp().navigate;
  } catch {
    return null;
  }
  return () => navigate?.({ view: 'settings', section: 'accounts' });
}
