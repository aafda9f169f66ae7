// The rules text: the user's own list of rules in YAML layout, kept with the repository's rules
// and counted as it is typed.
import { useEffect, useState } from 'react';
import { api } from '../../../api/commands';
import { Button, ErrorText, Spinner } from '../../../components/ui';
import { plural } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';
import { RuleCard, useLiveCheck } from './ruleShared';

export function RulesYamlSection({ repo }: { repo: string }) {
  const stored = useAsync(() => api.rulesYamlGet(repo), [repo]);
  const [text, setText] = useState('');
  const [report, setReport] = useLiveCheck(text, api.rulesYamlValidate);
  const count = report?.rule_count ?? null;
  const [saved, setSaved] = useState(false);
  const act = useAction();
  useEffect(() => {
    if (stored.data) setText(stored.data.yaml);
  }, [stored.data]);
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
              setReport(await api.rulesYamlSet(repo, text));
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
