// Who the user commits as in a repository, whether and how the commits are signed, their GnuPG
// keys and their SSH keys with the agent.
import { useState } from 'react';
import { securityApi } from '../../api/commands';
import type { GitIdentity, SshKeyInfo, SshKeyKind } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, Toggle } from '../../components/ui';
import { useAsync } from '../../lib/useAsync';
import { noRepo, useAction } from './shared';

export default function KeysTab({ repo }: { repo: string }) {
  return (
    <>
      {repo ? <Identity repo={repo} key={`i-${repo}`} /> : <EmptyState title="No repository">{noRepo}</EmptyState>}
      {repo && <Signing repo={repo} key={`g-${repo}`} />}
      <SshKeys />
    </>
  );
}

function Identity({ repo }: { repo: string }) {
  const id = useAsync(() => securityApi.identityGet(repo), [repo]);
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const change = useAction<GitIdentity | null>();
  const save = async () => {
    const next = await change.run(() => securityApi.identitySet(repo, name, email));
    if (next) id.set(next);
  };
  const clear = async () => {
    const done = await change.run(async () => {
      await securityApi.identityClear(repo);
      return null;
    });
    if (done === null) await id.reload();
  };
  return (
    <div className="security-section" aria-label="Commit identity">
      <h2>Commit identity</h2>
      <ErrorText error={id.error} />
      {id.loading && !id.data && <Spinner label="Reading the identity" />}
      {id.data && (
        <p>
          {id.data.name ?? 'no name'} &lt;{id.data.email ?? 'no e-mail address'}&gt;{' '}
          <Badge>{id.data.source === 'local' ? 'this repository' : 'global'}</Badge>
        </p>
      )}
      <form
        className="security-tools"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <Field label="Name">
          <input value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="E-mail address">
          <input value={email} onChange={(e) => setEmail(e.target.value)} type="email" />
        </Field>
        <Button small type="submit" variant="primary" busy={change.busy} disabled={!name.trim() || !email.trim()}>
          Use for this repository
        </Button>
        <Button small onClick={() => void clear()} disabled={change.busy || id.data?.source !== 'local'}>
          Use the global identity
        </Button>
      </form>
      <ErrorText error={change.error} />
    </div>
  );
}

function Signing({ repo }: { repo: string }) {
  const state = useAsync(() => securityApi.signedState(repo), [repo]);
  const keys = useAsync(() => securityApi.gpgList(), []);
  const [keyId, setKeyId] = useState('');
  const change = useAction<null>();
  const enforce = async (on: boolean) => {
    if ((await change.run(async () => (await securityApi.signedEnforce(repo, on), null))) === null) await state.reload();
  };
  const useKey = async () => {
    if ((await change.run(async () => (await securityApi.gpgSetSigning(repo, keyId, true), null))) === null) await state.reload();
  };
  const s = state.data;
  return (
    <div className="security-section" aria-label="Commit signing">
      <h2>Commit signing</h2>
      <ErrorText error={state.error} />
      {s && (
        <>
          <div className="security-tools">
            <Toggle checked={s.gpgsign_enabled} onChange={(v) => void enforce(v)} label="Sign commits and tags" disabled={change.busy} />
            <span>Sign commits and tags</span>
          </div>
          <p className="security-muted">
            Key: {s.signing_key ?? 'none set'}
            {s.format ? ` (${s.format})` : ''} · last commits: {s.recent_signed} signed, {s.recent_unsigned} unsigned
          </p>
        </>
      )}
      <ErrorText error={keys.error} />
      {keys.data && keys.data.length === 0 && <p className="security-muted">No GnuPG secret keys found.</p>}
      {keys.data && keys.data.length > 0 && (
        <div className="security-tools">
          <Field label="GnuPG key">
            <select value={keyId} onChange={(e) => setKeyId(e.target.value)}>
              <option value="">Choose a key</option>
              {keys.data.map((k) => (
                <option key={k.fingerprint || k.key_id} value={k.fingerprint || k.key_id}>
                  {k.uid || k.key_id}
                </option>
              ))}
            </select>
          </Field>
          <Button small onClick={() => void useKey()} disabled={!keyId} busy={change.busy}>
            Sign with this key
          </Button>
        </div>
      )}
      <ErrorText error={change.error} />
    </div>
  );
}

const kinds: SshKeyKind[] = ['ed25519', 'ecdsa', 'rsa'];

function SshKeys() {
  const list = useAsync(() => securityApi.sshList(), []);
  const act = useAction<unknown>();
  const [kind, setKind] = useState<SshKeyKind>('ed25519');
  const [filename, setFilename] = useState('id_ed25519');
  const [comment, setComment] = useState('');
  const agent = async (k: SshKeyInfo) => {
    const ok = await act.run(async () => {
      if (k.in_agent) await securityApi.sshAgentRemove(k.path);
      else await securityApi.sshAgentAdd(k.path);
      return true;
    });
    if (ok) await list.reload();
  };
  const generate = async () => {
    const made = await act.run(() => securityApi.sshGenerate(kind, filename, comment.trim() || null));
    if (made) await list.reload();
  };
  return (
    <div className="security-section" aria-label="SSH keys">
      <h2>SSH keys</h2>
      <ErrorText error={list.error} />
      {list.loading && !list.data && <Spinner label="Reading the SSH keys" />}
      {list.data && list.data.length === 0 && <p className="security-muted">No keys in ~/.ssh yet.</p>}
      {list.data && list.data.length > 0 && (
        <ul className="security-list" aria-label="SSH key list">
          {list.data.map((k) => (
            <li key={k.path}>
              <span className="security-list-main">
                <span className="security-mono">{k.path}</span>
                <span className="security-muted">
                  {k.kind} {k.comment ?? ''} {k.fingerprint ?? 'no fingerprint'}
                </span>
              </span>
              {k.has_passphrase ? <Badge tone="ok">passphrase</Badge> : <Badge tone="warn">no passphrase</Badge>}
              {k.in_agent && <Badge tone="info">in agent</Badge>}
              <Button small onClick={() => void agent(k)} disabled={act.busy}>
                {k.in_agent ? 'Remove from agent' : 'Add to agent'}
              </Button>
            </li>
          ))}
        </ul>
      )}
      <form
        className="security-tools"
        onSubmit={(e) => {
          e.preventDefault();
          void generate();
        }}
      >
        <Field label="Key type">
          <select value={kind} onChange={(e) => setKind(e.target.value as SshKeyKind)}>
            {kinds.map((k) => (
              <option key={k}>{k}</option>
            ))}
          </select>
        </Field>
        <Field label="File name" hint="Inside ~/.ssh; names starting with id_ are listed.">
          <input value={filename} onChange={(e) => setFilename(e.target.value)} />
        </Field>
        <Field label="Comment">
          <input value={comment} onChange={(e) => setComment(e.target.value)} />
        </Field>
        <Button small type="submit" busy={act.busy} disabled={!filename.trim()}>
          Generate key
        </Button>
      </form>
      <ErrorText error={act.error} />
    </div>
  );
}
