// The newest version of a package in the public registries, each with the link to the package's
// page there (shown even when the lookup failed).
import { useState } from 'react';
import { toolboxApi, type RegistryCommand, type RegistryVersionInfo } from '../../api/toolbox';
import { Button, ErrorText, Field } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { WebLink } from '../forge/tools/toolShared';

interface RegistryInfo {
  command: RegistryCommand;
  name: string;
  /** Argument key and its label, in order. */
  fields: { key: string; label: string; placeholder?: string }[];
}

export const registries: RegistryInfo[] = [
  { command: 'registry_npm', name: 'npm', fields: [{ key: 'package', label: 'Package', placeholder: 'react' }] },
  { command: 'registry_pypi', name: 'PyPI', fields: [{ key: 'package', label: 'Package', placeholder: 'requests' }] },
  { command: 'registry_crates', name: 'crates.io', fields: [{ key: 'crateName', label: 'Crate', placeholder: 'serde' }] },
  {
    command: 'registry_maven',
    name: 'Maven Central',
    fields: [
      { key: 'groupId', label: 'Group id', placeholder: 'org.slf4j' },
      { key: 'artifactId', label: 'Artifact id', placeholder: 'slf4j-api' },
    ],
  },
  { command: 'registry_docker_hub', name: 'Docker Hub', fields: [{ key: 'name', label: 'Repository', placeholder: 'nginx' }] },
  { command: 'registry_homebrew', name: 'Homebrew', fields: [{ key: 'formula', label: 'Formula', placeholder: 'wget' }] },
  { command: 'registry_ghcr', name: 'GitHub container registry', fields: [{ key: 'name', label: 'Owner/image', placeholder: 'owner/image' }] },
];

export default function RegistriesSection() {
  return (
    <section className="tb-section" aria-labelledby="tb-registries-title">
      <h2 id="tb-registries-title" className="tb-title">
        Registries
      </h2>
      <ul className="tb-list" aria-label="Registries">
        {registries.map((r) => (
          <RegistryLookup key={r.command} registry={r} />
        ))}
      </ul>
    </section>
  );
}

function RegistryLookup({ registry }: { registry: RegistryInfo }) {
  const [values, setValues] = useState<Record<string, string>>({});
  const [info, setInfo] = useState<RegistryVersionInfo | null>(null);
  const act = useAction();
  const filled = registry.fields.every((f) => (values[f.key] ?? '').trim() !== '');
  return (
    <li className="tb-item">
      <form
        className="tb-row"
        aria-label={`${registry.name} lookup`}
        onSubmit={(e) => {
          e.preventDefault();
          void act.run(async () => {
            setInfo(null);
            const args = Object.fromEntries(registry.fields.map((f) => [f.key, (values[f.key] ?? '').trim()]));
            setInfo(await toolboxApi.registry(registry.command, args));
          });
        }}
      >
        <span className="tb-name">{registry.name}</span>
        {registry.fields.map((f) => (
          <Field key={f.key} label={f.label}>
            <input
              value={values[f.key] ?? ''}
              placeholder={f.placeholder}
              onChange={(e) => setValues({ ...values, [f.key]: e.target.value })}
              spellCheck={false}
            />
          </Field>
        ))}
        <Button type="submit" busy={act.busy} disabled={!filled}>
          Look up
        </Button>
      </form>
      <ErrorText error={act.error} />
      {info && (
        <div className="tb-item-head" role="status" aria-label={`${registry.name} result`}>
          <span>
            {info.name}: {info.current_version ? <strong>{info.current_version}</strong> : 'no version found'}
          </span>
          <WebLink url={info.url}>Browse</WebLink>
          {info.error && <span className="tb-error">{info.error}</span>}
        </div>
      )}
    </li>
  );
}
