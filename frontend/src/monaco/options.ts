// What every code editor on the page shares: its size follows its box, its theme the page's,
// the program's monospace font, and no minimap or scrolling past the last line.
import { editorTheme } from './theme';

export function commonOptions() {
  return {
    automaticLayout: true,
    theme: editorTheme(),
    fontFamily: "'JetBrains Mono Variable', ui-monospace, monospace",
    fontSize: 13,
    minimap: { enabled: false },
    scrollBeyondLastLine: false,
  };
}
