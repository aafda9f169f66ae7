// The scheme this machine is ready for, for any remote address: one typed or pasted (a clone
// address, another remote), not only the origin's. The suggested address keeps the path as
// typed; it can become the origin's address.
import { useState, type FormEvent } from 'react';
import { forgeOrgsApi } from '../../api/commands';
import type { SchemeRecommendation, UrlScheme } from '../../api/types';
import { Badge, Button, ErrorText, Field } from '../../components/ui';
import { useAction } from '../../lib/useAction';

const schemeLabel: Record<UrlScheme, string> = { ssh: 'SSH', https: 'HTTPS', unknown: 'other' };

export function SchemeCheck({ onUse }: { onUse?: (scheme: 'ssh' | 'https', url: string) => void }) {
  const [url, setUrl] = useState('');
  const [result, setResult] = useState<{ url: string; advice: SchemeRecommendation } | null>(null);
  const { busy, error, run } = useAction();

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!url.trim()) return;
    void run(async () => {
      setResult(null);
      setResult({ url, advice: await forgeOrgsApi.remoteSchemeRecommend(url) });
    });
  };

  const a = result?.advice;
  const change = a && a.recommended !== a.current && a.recommended !== 'unknown';
  return (
    <form className="forge-form" aria-label="Check an address" onSubmit={submit}>
      <div className="forge-row">
        <Field label="Another address" hint="A remote or clone address; nothing is changed by checking it.">
          <input value={url} onChange={(e) => setUrl(e.target.value)} placeholder="git@host:team/app.git" className="mono" />
        </Field>
        <Button small type="submit" busy={busy} disabled={!url.trim()}>
          Check
        </Button>
      </div>
      {a && result && (
        <div className="forge-card" role="status" aria-label="Recommended scheme">
          <p>
            <Badge>{schemeLabel[a.current]}</Badge>{' '}
            {change ? <strong>{schemeLabel[a.recommended]} recommended. </strong> : <strong>Keep {schemeLabel[a.current]}. </strong>}
            {a.reason}
          </p>
          {change && a.suggested_url === '' && <p className="forge-muted">This address cannot be written over {schemeLabel[a.recommended]}.</p>}
          {change && a.suggested_url && (
            <div className="forge-row">
              <span className="mono forge-grow">{a.suggested_url}</span>
              {onUse && (a.recommended === 'ssh' || a.recommended === 'https') && (
                <Button small onClick={() => onUse(a.recommended as 'ssh' | 'https', a.suggested_url!)}>
                  Use as origin
                </Button>
              )}
            </div>
          )}
        </div>
      )}
      <ErrorText error={error} />
    </form>
  );
}
