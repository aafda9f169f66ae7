// The rules text: the user's own list of rules in YAML layout, kept with the repository's rules
// and counted as it is typed.
import { useEffect, useState } from 'react';
import { api } from '../../../api/commands';
import { Button, ErrorText, Spinner } from '../../../components/ui';
import { plural } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';
import { RuleCard } from './ruleShared';

export function RulesYamlSection({ repo }: { repo: string }) {
  const stored = useAsync(() => api.rulesYamlGet(repo), [repo]);
  const [text, setText] = useState('');
  const [count, setCount] = useState<number | null>(null);
  const [saved, setSaved] = useState(false);
  const act = useAction();
  useEffect(() => {
    if (stored.data) setText(stored.data.yaml);
  }, [stored.data]);
  useEffect(() => {
    let live = true;
    const t = setTimeout(() => {
      api
        .rulesYamlValidate(text)
        .then((r) => live && setCount(r.rule_count))
        .catch(() => live && setCount(null));
    }, 250);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [text]);
  return (
    <RuleCard title="Rules YAML" wide>
      {stored.loading && !stored.data && <Spinner label="Reading the rules text" />}
      <ErrorText error={stored.error} />
      <textarea
        className="rules-yaml"
        aria-label="Rules YAML"
        spellCheck={false}
        value={text}
        placeholder={'rules:\n  - name: push before lunch\n    when: "12:00"'}
        onChange={(e) => {
          setText(e.target.value);
          setSaved(false);
        }}
      />
      <div className="rules-row">
        <span className="rules-muted rules-grow" aria-label="Rule count">
          {count === null ? '' : plural(count, 'rule')}
        </span>
        <Button
          small
          variant="primary"
          busy={act.busy}
          onClick={() =>
            void act.run(async () => {
              const r = await api.rulesYamlSet(repo, text);
              setCount(r.rule_count);
              setSaved(true);
            })
          }
        >
          Save rules
        </Button>
        {saved && <span role="status">Rules saved.</span>}
      </div>
      <ErrorText error={act.error} />
    </RuleCard>
  );
}
