// What a waiting AI tool request would do, member by member, as the bridge made it safe to show
// (full repository paths, secrets masked): shown wherever the user is asked to approve it.
import type { McpActionDetail } from '../../api/types';
import '../settings/settings.css';

export function ActionDetails({ details }: { details: McpActionDetail[] }) {
  if (details.length === 0) return <p className="settings-muted">The request carries no content.</p>;
  return (
    <dl className="mcp-details" aria-label="Request details">
      {details.map((d, i) => (
        <div key={`${i}-${d.name}`} className="mcp-detail">
          <dt>{d.name}</dt>
          <dd>{d.value}</dd>
        </div>
      ))}
    </dl>
  );
}
