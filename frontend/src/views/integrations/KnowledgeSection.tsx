// Settings → Integrations → Knowledge: the note tools a repository's notes go to, and a note
// exported into one of them (a Logseq page, an Obsidian note, a Standard Notes import file).
import { useState } from 'react';
import { providersApi, type KnowledgeReceipt } from '../../api/integrationProviders';
import { Button, ErrorText, Field } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { ProviderSelect, ProviderSwitches } from './ProviderSwitches';
import { RepoField, useRepoChoice } from './RepoField';

const settingOf: Record<string, string> = {
  obsidian: 'QVX_OBSIDIAN_VAULT names the vault folder.',
  logseq: 'QVX_LOGSEQ_GRAPH names the graph folder.',
  standard_notes: 'QVX_STANDARD_NOTES_OUTBOX names the folder import files go to.',
};

export default function KnowledgeSection() {
  const providers = useAsync(() => providersApi.knowledgeProviders(), []);
  const [repo, setRepo] = useRepoChoice();
  const [provider, setProvider] = useState('obsidian');
  const [title, setTitle] = useState('');
  const [body, setBody] = useState('');
  const [receipt, setReceipt] = useState<KnowledgeReceipt | null>(null);
  const act = useAction();
  return (
    <div className="settings-section" aria-labelledby="integrations-knowledge-title">
      <h2 id="integrations-knowledge-title" className="settings-h2">
        Knowledge base
      </h2>
      <p className="settings-muted">Each tool's folder is set in the environment the workbench starts with.</p>
      <ProviderSwitches
        providers={providers}
        setEnabled={providersApi.knowledgeSetEnabled}
        settingHint={(id) => settingOf[id] ?? null}
      />
      <form
        className="settings-form settings-card"
        aria-label="Export a note"
        onSubmit={(e) => {
          e.preventDefault();
          setReceipt(null);
          void act.run(async () => setReceipt(await providersApi.knowledgeExport(provider, repo, title, body)));
        }}
      >
        <h3 className="settings-h3">Export a note</h3>
        <ProviderSelect label="Tool" providers={providers.data} value={provider} onChange={setProvider} />
        <RepoField value={repo} onChange={setRepo} />
        <Field label="Title">
          <input className="qm-input" value={title} onChange={(e) => setTitle(e.target.value)} />
        </Field>
        <Field label="Note (Markdown)">
          <textarea className="qm-input" rows={4} value={body} onChange={(e) => setBody(e.target.value)} />
        </Field>
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={act.busy} disabled={title.trim() === ''}>
            Export
          </Button>
        </div>
        <ErrorText error={act.error} />
        {receipt && (
          <p className="settings-muted" role="status">
            Wrote {receipt.destination} ({receipt.bytes} bytes, {receipt.subject}).
          </p>
        )}
      </form>
    </div>
  );
}
