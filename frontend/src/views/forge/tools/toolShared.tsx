// What the forge tool panels share: a failure's text with the step that may mend it, and a link
// that opens a forge page in the browser (anything but a web address is only shown).
import { useState } from 'react';
import { api } from '../../../api/commands';
import { ErrorText } from '../../../components/ui';
import { errorText } from '../../../lib/format';
import { webUrl } from '../forgeShared';

/** A tool's failure, followed by what to try next. */
export function toolError(error: string | null): string | null {
  if (!error) return null;
  const e = error.replace(/[.\s]+$/, '');
  if (/token|account|credential|\b401\b|unauthori[sz]ed/i.test(e)) return `${e}. Check the account and its token in Settings → Forge accounts.`;
  if (/only (supported |available )?on|not supported|does not expose|only on/i.test(e)) return `${e}. Choose an account on a forge that offers this tool.`;
  if (/\b403\b|forbidden/i.test(e)) return `${e}. The account may lack the rights for this project; ask its owner or use another account.`;
  if (/\b404\b|not found/i.test(e)) return `${e}. Check the project's path above.`;
  if (/\b422\b|unprocessable|invalid|must not|not allowed/i.test(e)) return `${e}. The forge refused the values; correct them and try again.`;
  return `${e}. Try again; if it keeps failing, check the network settings in Settings → Network.`;
}

export function WebLink({ url, children }: { url: string; children: React.ReactNode }) {
  const [error, setError] = useState<string | null>(null);
  const target = webUrl(url);
  if (!target) return <span className="mono">{children}</span>;
  return (
    <>
      <a
        href={target}
        onClick={(e) => {
          e.preventDefault();
          setError(null);
          api.openUrl(target).catch((err) => setError(errorText(err)));
        }}
      >
        {children}
      </a>
      <ErrorText error={error} />
    </>
  );
}

/** "1.2 MB" style sizes. */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = bytes / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i++;
  }
  return `${v < 10 ? v.toFixed(1) : Math.round(v)} ${units[i]}`;
}
