// Parses each file named on the command line as a Mermaid gitGraph; prints "ok" or the parser's
// message, one line per file.
import { readFileSync } from 'node:fs';
import { parse } from '@mermaid-js/parser';

for (const file of process.argv.slice(2)) {
  try {
    await parse('gitGraph', readFileSync(file, 'utf8'));
    console.log('ok');
  } catch (e) {
    console.log(`FAIL ${file}: ${String(e && e.message).replace(/\n/g, ' ')}`);
  }
}
