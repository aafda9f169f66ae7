// The flow composer: a workflow drawn as trigger, condition and action nodes joined by edges.
// The document is checked as it changes; a document with problems can still be kept.
import { useEffect, useRef, useState } from 'react';
import { api } from '../../../api/commands';
import type { FlowDoc, FlowNode } from '../../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../../components/ui';
import { useAction } from '../../../lib/useAction';
import { useRowFocus } from '../../../lib/rowFocus';
import { useAsync } from '../../../lib/useAsync';
import { RuleCard, useLiveCheck } from './ruleShared';

const empty: FlowDoc = { name: 'My flow', nodes: [], edges: [] };

export function FlowComposerSection({ repo }: { repo: string }) {
  const stored = useAsync(() => api.flowComposerGet(repo), [repo]);
  const [doc, setDoc] = useState<FlowDoc>(empty);
  const [check, setCheck] = useLiveCheck(doc, api.flowComposerValidate);
  const [kind, setKind] = useState('trigger');
  const [label, setLabel] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [saved, setSaved] = useState(false);
  const act = useAction();
  const confirm = useConfirm();
  // A removed node takes its row along: the next node's Remove, else the label field for a new node.
  const focus = useRowFocus('ul[aria-label="Flow nodes"]');
  const labelField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (stored.data !== undefined) setDoc(stored.data ?? empty);
  }, [stored.data]);

  const addNode = () => {
    const id = `n${doc.nodes.length + 1}-${Date.now().toString(36)}`;
    const node: FlowNode = { id, kind, label: label.trim() || kind, params: {}, x: 40 + doc.nodes.length * 24, y: 40 + doc.nodes.length * 24 };
    setDoc({ ...doc, nodes: [...doc.nodes, node] });
    setLabel('');
    setSaved(false);
  };
  const removeNode = (id: string) => {
    const pressed = focus.note();
    setDoc({ ...doc, nodes: doc.nodes.filter((n) => n.id !== id), edges: doc.edges.filter((e) => e.from !== id && e.to !== id) });
    setSaved(false);
    focus.settle(pressed, labelField.current);
  };
  const addEdge = () => {
    if (!from || !to) return;
    setDoc({ ...doc, edges: [...doc.edges, { from, to }] });
    setSaved(false);
  };
  const nodeName = (id: string) => doc.nodes.find((n) => n.id === id)?.label ?? id;

  return (
    <RuleCard title="Flow composer" wide>
      {stored.loading && stored.data === undefined && <Spinner label="Reading the flow" />}
      <ErrorText error={stored.error} />
      <div className="rules-row">
        <Field label="Flow name">
          <input aria-label="Flow name" value={doc.name} onChange={(e) => setDoc({ ...doc, name: e.target.value })} />
        </Field>
        <Field label="Node kind">
          <select aria-label="Node kind" value={kind} onChange={(e) => setKind(e.target.value)}>
            <option value="trigger">trigger</option>
            <option value="condition">condition</option>
            <option value="action">action</option>
          </select>
        </Field>
        <Field label="Node label">
          <input aria-label="Node label" ref={labelField} value={label} onChange={(e) => setLabel(e.target.value)} />
        </Field>
        <Button small onClick={addNode}>
          Add node
        </Button>
      </div>
      <ul className="rules-list" aria-label="Flow nodes">
        {doc.nodes.map((n) => (
          <li key={n.id}>
            <Badge tone={n.kind === 'trigger' ? 'info' : n.kind === 'action' ? 'ok' : 'neutral'}>{n.kind}</Badge>
            <span className="rules-grow">{n.label}</span>
            <Button small variant="ghost" onClick={() => removeNode(n.id)} aria-label={`Remove node ${n.label}`}>
              Remove
            </Button>
          </li>
        ))}
      </ul>
      {doc.nodes.length > 1 && (
        <div className="rules-row">
          <Field label="Edge from">
            <select aria-label="Edge from" value={from} onChange={(e) => setFrom(e.target.value)}>
              <option value="">—</option>
              {doc.nodes.map((n) => (
                <option key={n.id} value={n.id}>
                  {n.label}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Edge to">
            <select aria-label="Edge to" value={to} onChange={(e) => setTo(e.target.value)}>
              <option value="">—</option>
              {doc.nodes.map((n) => (
                <option key={n.id} value={n.id}>
                  {n.label}
                </option>
              ))}
            </select>
          </Field>
          <Button small onClick={addEdge} disabled={!from || !to}>
            Add edge
          </Button>
        </div>
      )}
      {doc.edges.length > 0 && (
        <ul className="rules-list" aria-label="Flow edges">
          {doc.edges.map((e, i) => (
            <li key={`${e.from}-${e.to}-${i}`}>
              {nodeName(e.from)} → {nodeName(e.to)}
            </li>
          ))}
        </ul>
      )}
      {check && (
        <div aria-label="Flow check">
          {check.valid ? (
            <p className="rules-muted">The flow is complete.</p>
          ) : (
            <ul className="rules-list">
              {check.errors.map((e) => (
                <li key={e}>
                  <ErrorText error={e} />
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      <div className="rules-row">
        <Button
          small
          variant="primary"
          busy={act.busy}
          onClick={() =>
            void act.run(async () => {
              setCheck(await api.flowComposerSet(repo, doc));
              setSaved(true);
            })
          }
        >
          Save flow
        </Button>
        <Button
          small
          variant="danger"
          onClick={async () => {
            if (!(await confirm({ title: 'Clear the flow?', message: 'The stored flow of this repository is removed.', confirmLabel: 'Clear', danger: true }))) return;
            await act.run(async () => {
              await api.flowComposerClear(repo);
              setDoc(empty);
              setSaved(false);
            });
          }}
        >
          Clear
        </Button>
        {saved && <span role="status">Flow saved.</span>}
      </div>
      <ErrorText error={act.error} />
    </RuleCard>
  );
}
