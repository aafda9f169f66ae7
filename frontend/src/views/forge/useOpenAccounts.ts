// The way from a forge view to Settings → Forge accounts, where a missing account or token is
// fixed; null when the view stands outside the application (nothing to navigate).
import { useOptionalApp } from '../../state/app';

export function useOpenAccounts(): (() => void) | null {
  const app = useOptionalApp();
  return app ? () => app.navigate({ view: 'settings', section: 'accounts' }) : null;
}
