// Asks a self-hosted server what it runs before an account is added for it: Forgejo or Gitea,
// and which version. The question goes without a token; the answer belongs to the host it was
// asked for, so typing another host drops it.
import { useState } from 'react';
import { forgeOrgsApi } from '../../api/commands';
import type { ForgejoDetection } from '../../api/types';
import { Button, ErrorText } from '../../components/ui';
import { useAction } from '../../lib/useAction';

export function detectionText(host: string, d: ForgejoDetection): string {
  const name = d.is_forgejo ? 'Forgejo' : 'Gitea';
  return d.version ? `${host} runs ${name} ${d.version}.` : `${host} answered without a version; it counts as ${name}.`;
}

export function ForgejoDetectButton({ host }: { host: string }) {
  const { busy, error, run } = useAction();
  const [found, setFound] = useState<{ host: string; result: ForgejoDetection } | null>(null);
  const [askedFor, setAskedFor] = useState('');
  const h = host.trim();
  const current = found && found.host === h ? found : null;

  const detect = () =>
    void run(async () => {
      setAskedFor(h);
      setFound(null);
      setFound({ host: h, result: await forgeOrgsApi.forgejoDetect(h) });
    });

  return (
    <div className="forge-detect">
      <Button small onClick={detect} busy={busy} disabled={!h} aria-label="Detect the server">
        Detect
      </Button>
      {current && (
        <span className="forge-muted" role="status">
          {detectionText(current.host, current.result)}
        </span>
      )}
      {askedFor === h && <ErrorText error={error ? `${error} Check the host name and that the server is reachable.` : null} />}
    </div>
  );
}
