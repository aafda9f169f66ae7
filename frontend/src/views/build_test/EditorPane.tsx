// One file of the repository in the code editor, opened at a line (a finding's or a failed
// case's place). Saving writes the text back as the file was stored: its line ends, its
// byte-order mark and its mode, as the native side reported them on opening.
import { useEffect, useState } from 'react';
import { buildTestApi, type EditorFile } from '../../api/buildTest';
import { Badge, Button, ErrorText, Spinner } from '../../components/ui';
import { CodeView } from '../../monaco/CodeView';
import { useAction } from '../../lib/useAction';
import { errorText } from '../../lib/format';

export interface OpenRequest {
  file: string;
  line: number;
  /** A new value opens (or scrolls) again. */
  key: number;
}

const eolNames = { lf: 'LF', crlf: 'CRLF', cr: 'CR', unknown: 'LF' } as const;

export function EditorPane({ repoPath, request, onClose }: { repoPath: string; request: OpenRequest; onClose: () => void }) {
  const [file, setFile] = useState<EditorFile | null>(null);
  const [text, setText] = useState('');
  const [loadError, setLoadError] = useState<string | null>(null);
  const [saved, setSaved] = useState<string | null>(null);
  const save = useAction();

  useEffect(() => {
    let live = true;
    setFile(null);
    setLoadError(null);
    setSaved(null);
    buildTestApi.open(repoPath, request.file).then(
      (f) => {
        if (!live) return;
        setFile(f);
        setText(f.content);
      },
      (e) => live && setLoadError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [repoPath, request.file, request.key]);

  const dirty = file !== null && text !== file.content;
  const doSave = () =>
    void save.run(async () => {
      if (!file) return;
      const r = await buildTestApi.save(repoPath, file.rel_path, text, file.eol, file.has_bom, file.mode);
      setFile({ ...file, content: text, size: r.bytes_written });
      setSaved(`Saved ${r.bytes_written} bytes.`);
    });

  return (
    <section className="bt-editor" aria-label={`Editor: ${request.file}`}>
      <div className="bt-row">
        <code className="bt-file">{request.file}</code>
        {file && (
          <>
            <Badge title="Line ends kept on save">{eolNames[file.eol]}</Badge>
            {file.has_bom && <Badge title="The file starts with a byte-order mark, kept on save">BOM</Badge>}
            {file.readonly_hint && <Badge tone="warn">read-only</Badge>}
          </>
        )}
        <span className="bt-grow" />
        <Button small variant="primary" disabled={!dirty} busy={save.busy} onClick={doSave}>
          Save
        </Button>
        <Button small onClick={onClose} aria-label="Close the editor">
          Close
        </Button>
      </div>
      <ErrorText error={loadError ? `The file could not be opened: ${loadError}` : save.error} />
      {saved && !dirty && (
        <p className="bt-ok" role="status">
          {saved}
        </p>
      )}
      {!file && !loadError && <Spinner label="Opening the file" />}
      {file && (
        <CodeView
          value={text}
          onChange={(v) => {
            setText(v);
            setSaved(null);
          }}
          path={file.rel_path}
          label={`${file.rel_path} text`}
          reveal={{ line: request.line, key: request.key }}
        />
      )}
    </section>
  );
}
