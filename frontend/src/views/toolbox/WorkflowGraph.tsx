// The graph of one workflow: its nodes (steps) and the edges between them, kept by the native side
// as it is saved here. Nodes are {id, label} and edges {from, to}; anything else a graph holds
// is shown as it is and saved back unchanged.
import { useEffect, useState } from 'react';
import { toolboxApi, type JsonValue } from '../../api/toolbox';
import { Button, ErrorText, Field, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';

function field(value: JsonValue, key: string): string | null {
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    const v = value[key];
    if (typeof v === 'string') return v;
  }
  return null;
}

function nodeLabel(node: JsonValue): string {
  return field(node, 'label') ?? field(node, 'id') ?? JSON.stringify(node);
}

export default function WorkflowGraph({ workflowId }: { workflowId: string }) {
  const stored = useAsync(() => toolboxApi.graphLoad(workflowId), [workflowId]);
  const [nodes, setNodes] = useState<JsonValue[]>([]);
  const [edges, setEdges] = useState<JsonValue[]>([]);
  const [label, setLabel] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [saved, setSaved] = useState(false);
  const save = useAction();
  useEffect(() => {
    if (stored.data === undefined) return;
    setNodes(stored.data?.nodes ?? []);
    setEdges(stored.data?.edges ?? []);
  }, [stored.data]);
  const ids = nodes.map((n, i) => field(n, 'id') ?? `n${i + 1}`);
  const labelOf = new Map(nodes.map((n, i) => [ids[i], nodeLabel(n)]));
  const changed = () => setSaved(false);
  if (stored.loading && stored.data === undefined) return <Spinner label="Loading the graph" />;
  return (
    <div className="tb-form" aria-label="Workflow graph">
      <ErrorText error={stored.error} />
      <div className="tb-graph">
        <div>
          <strong>Nodes</strong>
          {nodes.length === 0 ? (
            <p className="tb-muted">No nodes yet.</p>
          ) : (
            <ul aria-label="Nodes">
              {nodes.map((n, i) => (
                <li key={i}>
                  {nodeLabel(n)}{' '}
                  <Button
                    small
                    variant="ghost"
                    onClick={() => {
                      setNodes(nodes.filter((_, j) => j !== i));
                      setEdges(edges.filter((e) => field(e, 'from') !== ids[i] && field(e, 'to') !== ids[i]));
                      changed();
                    }}
                  >
                    Remove
                  </Button>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div>
          <strong>Edges</strong>
          {edges.length === 0 ? (
            <p className="tb-muted">No edges yet.</p>
          ) : (
            <ul aria-label="Edges">
              {edges.map((e, i) => {
                const a = field(e, 'from');
                const b = field(e, 'to');
                return (
                  <li key={i}>
                    {a !== null && b !== null ? `${labelOf.get(a) ?? a} → ${labelOf.get(b) ?? b}` : JSON.stringify(e)}{' '}
                    <Button
                      small
                      variant="ghost"
                      onClick={() => {
                        setEdges(edges.filter((_, j) => j !== i));
                        changed();
                      }}
                    >
                      Remove
                    </Button>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </div>
      <div className="tb-row">
        <Field label="Node label">
          <input value={label} onChange={(e) => setLabel(e.target.value)} />
        </Field>
        <Button
          disabled={!label.trim()}
          onClick={() => {
            let n = nodes.length + 1;
            while (ids.includes(`n${n}`)) n++;
            setNodes([...nodes, { id: `n${n}`, label: label.trim() }]);
            setLabel('');
            changed();
          }}
        >
          Add node
        </Button>
      </div>
      {nodes.length > 1 && (
        <div className="tb-row">
          <NodeSelect label="From" value={from} onChange={setFrom} ids={ids} labelOf={labelOf} />
          <NodeSelect label="To" value={to} onChange={setTo} ids={ids} labelOf={labelOf} />
          <Button
            disabled={!from || !to || from === to}
            onClick={() => {
              setEdges([...edges, { from, to }]);
              changed();
            }}
          >
            Add edge
          </Button>
        </div>
      )}
      <div className="tb-row">
        <Button
          variant="primary"
          busy={save.busy}
          onClick={() =>
            void save.run(async () => {
              await toolboxApi.graphSave({ workflow_id: workflowId, nodes, edges });
              setSaved(true);
            })
          }
        >
          Save graph
        </Button>
        {saved && (
          <span className="tb-ok" role="status">
            Graph saved.
          </span>
        )}
      </div>
      <ErrorText error={save.error} />
    </div>
  );
}

function NodeSelect({
  label,
  value,
  onChange,
  ids,
  labelOf,
}: {
  label: string;
  value: string;
  onChange: (id: string) => void;
  ids: string[];
  labelOf: Map<string, string>;
}) {
  return (
    <Field label={label}>
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">(choose)</option>
        {ids.map((id) => (
          <option key={id} value={id}>
            {labelOf.get(id)}
          </option>
        ))}
      </select>
    </Field>
  );
}
