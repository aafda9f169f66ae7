// Settings → Integrations → Observability: the log, error and on-call services a repository links
// to, and a deep link built for a subject (a release, a service, a tag), opened in the browser.
import { useState } from 'react';
import { providersApi, type ObservabilityLink } from '../../api/integrationProviders';
import { api } from '../../api/commands';
import { Button, ErrorText, Field } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { ProviderSelect, ProviderSwitches } from './ProviderSwitches';

const settingOf: Record<string, string> = {
  sentry: 'QVX_SENTRY_ORG (and QVX_SENTRY_PROJECT) name the organisation.',
  newrelic: 'QVX_NEWRELIC_ACCOUNT_ID names the account.',
  pagerduty: 'QVX_PAGERDUTY_SUBDOMAIN names the account.',
  opsgenie: 'QVX_OPSGENIE_SUBDOMAIN names the account.',
  splunk_elastic: 'QVX_LOG_BASE_URL names the log search (QVX_LOG_BACKEND: splunk or kibana).',
};

const subjectHint: Record<string, string> = {
  sentry: 'A release: the commit it was built from.',
  pagerduty: 'The service id.',
};

export default function ObservabilitySection() {
  const providers = useAsync(() => providersApi.observabilityProviders(), []);
  const [provider, setProvider] = useState('sentry');
  const [remote, setRemote] = useState('');
  const [subject, setSubject] = useState('');
  const [link, setLink] = useState<ObservabilityLink | null>(null);
  const act = useAction();
  return (
    <div className="settings-section" aria-labelledby="integrations-observability-title">
      <h2 id="integrations-observability-title" className="settings-h2">
        Observability
      </h2>
      <ProviderSwitches
        providers={providers}
        setEnabled={providersApi.observabilitySetEnabled}
        settingHint={(id) => settingOf[id] ?? null}
      />
      <form
        className="settings-form settings-card"
        aria-label="Build a link"
        onSubmit={(e) => {
          e.preventDefault();
          setLink(null);
          void act.run(async () => setLink(await providersApi.observabilityLink(provider, remote, subject)));
        }}
      >
        <h3 className="settings-h3">Deep link</h3>
        <ProviderSelect label="Service" providers={providers.data} value={provider} onChange={setProvider} />
        <Field label="Subject" hint={subjectHint[provider] ?? 'A service name or a search term; empty: the remote’s name.'}>
          <input className="qm-input" value={subject} onChange={(e) => setSubject(e.target.value)} spellCheck={false} />
        </Field>
        <Field label="Remote address" hint="The repository's remote, used when the subject is empty.">
          <input className="qm-input" value={remote} onChange={(e) => setRemote(e.target.value)} spellCheck={false} />
        </Field>
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={act.busy}>
            Build link
          </Button>
        </div>
        <ErrorText error={act.error} />
        {link && (
          <div className="settings-row" role="status">
            <code className="int-link">{link.url}</code>
            <Button variant="ghost" onClick={() => void act.run(() => api.openUrl(link.url))}>
              Open
            </Button>
          </div>
        )}
      </form>
    </div>
  );
}
