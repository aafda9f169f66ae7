// Each lazily loaded view brings its own style sheets: loading it applies the style sheets its
// modules import, and nothing else. A component whose classes are styled only by a sheet that
// the view showing it does not import shows unstyled there; a rule in a view's sheet that reaches
// elements of other views changes their look once that view has been opened. Both are read here
// from the sources: the import graph of the modules, the classes they name in className, and the
// selectors of the project's style sheets.
import { describe, expect, it } from 'vitest';

const sheets = import.meta.glob('/src/**/*.css', { query: '?raw', import: 'default', eager: true }) as Record<string, string>;
const modules = import.meta.glob(['/src/**/*.{ts,tsx}', '!/src/**/*.test.{ts,tsx}', '!/src/test/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

const ENTRY = '/src/main.tsx';

function resolve(from: string, imported: string): string | null {
  if (!imported.startsWith('.')) return null;  // a package: its styles are its own
  const parts = from.split('/').slice(0, -1);
  for (const p of imported.split('/')) {
    if (p === '..') parts.pop();
    else if (p !== '.') parts.push(p);
  }
  const base = parts.join('/');
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`])
    if (candidate in modules || candidate in sheets) return candidate;
  return null;
}

interface Imports {
  loaded: string[];  // modules and style sheets loaded with this module
  lazy: string[];    // modules it loads later, each with what they load
}

function importsOf(file: string): Imports {
  const text = modules[file].replace(/^\s*\/\/.*$/gm, '');
  const loaded: string[] = [];
  const lazy: string[] = [];
  // Type-only imports are erased from the build and load nothing.
  for (const m of text.matchAll(/^\s*(import|export)\s+(type\s+)?(?:[^'";]*?\sfrom\s+)?['"]([^'"]+)['"]/gm)) {
    if (m[2]) continue;
    const to = resolve(file, m[3]);
    if (to) loaded.push(to);
  }
  for (const m of text.matchAll(/\bimport\(\s*['"]([^'"]+)['"]\s*\)/g)) {
    const to = resolve(file, m[1]);
    if (to) lazy.push(to);
  }
  return { loaded, lazy };
}

// A style sheet loads the sheets it imports with it.
function sheetImports(file: string): Imports {
  const loaded: string[] = [];
  for (const m of sheets[file].matchAll(/@import\s+(?:url\()?['"]([^'"]+)['"]/g)) {
    const to = resolve(file, m[1]);
    if (to) loaded.push(to);
  }
  return { loaded, lazy: [] };
}

const graph = new Map<string, Imports>([
  ...Object.keys(modules).map((f): [string, Imports] => [f, importsOf(f)]),
  ...Object.keys(sheets).map((f): [string, Imports] => [f, sheetImports(f)]),
]);

function closure(root: string): Set<string> {
  const seen = new Set<string>();
  const visit = (f: string) => {
    if (seen.has(f)) return;
    seen.add(f);
    for (const to of graph.get(f)?.loaded ?? []) visit(to);
  };
  visit(root);
  return seen;
}

// The places a module is loaded from: the entry, and every module some view loads lazily.
const roots = [ENTRY, ...new Set([...graph.values()].flatMap((i) => i.lazy))];

/** The selectors of a style sheet, split at commas, outside at-rule preludes and keyframes. */
function selectors(sheet: string): string[] {
  const text = sheet.replace(/\/\*[\s\S]*?\*\//g, '');
  const out: string[] = [];
  let prelude = '';
  const stack: boolean[] = [];  // per open block: whether it holds keyframe steps
  for (const ch of text) {
    if (ch === '{') {
      const p = prelude.trim();
      const inKeyframes = stack.includes(true);
      if (!p.startsWith('@') && !inKeyframes) out.push(...p.split(',').map((s) => s.trim()).filter(Boolean));
      stack.push(/^@(-\w+-)?keyframes\b/.test(p));
      prelude = '';
    } else if (ch === '}') {
      stack.pop();
      prelude = '';
    } else if (ch === ';') {
      prelude = '';
    } else {
      prelude += ch;
    }
  }
  return out;
}

const classesOf = (selector: string) => [...selector.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((m) => m[1]);

// Which project style sheets name each class in a selector.
const sheetsNaming = new Map<string, Set<string>>();
for (const [file, text] of Object.entries(sheets))
  for (const sel of selectors(text))
    for (const c of classesOf(sel)) {
      if (!sheetsNaming.has(c)) sheetsNaming.set(c, new Set());
      sheetsNaming.get(c)!.add(file);
    }

/** The text of every string and template literal in a piece of code, template holes included. */
function literals(code: string): string[] {
  const out: string[] = [];
  let i = 0;
  const read = (end: number): void => {
    while (i < end) {
      const q = code[i];
      if (q === "'" || q === '"') {
        const close = code.indexOf(q, i + 1);
        out.push(code.slice(i + 1, close < 0 ? end : close));
        i = close < 0 ? end : close + 1;
      } else if (q === '`') {
        i++;
        let part = '';
        while (i < end && code[i] !== '`') {
          if (code[i] === '$' && code[i + 1] === '{') {
            const holeEnd = matching(code, i + 1);
            i += 2;
            read(holeEnd);
            i = holeEnd + 1;
            part += ' ';
          } else part += code[i++];
        }
        out.push(part);
        i++;
      } else i++;
    }
  };
  read(code.length);
  return out;
}

/** The index of the brace that closes the one at `open`, skipping quoted text. */
function matching(code: string, open: number): number {
  let depth = 0;
  for (let i = open; i < code.length; i++) {
    const ch = code[i];
    if (ch === "'" || ch === '"' || ch === '`') {
      const close = code.indexOf(ch, i + 1);
      if (close < 0) return code.length;
      // A template literal's holes may hold braces and quotes of their own.
      if (ch === '`') {
        let j = i + 1;
        while (j < code.length && code[j] !== '`') j = code[j] === '$' && code[j + 1] === '{' ? matching(code, j + 1) + 1 : j + 1;
        i = j;
      } else i = close;
    } else if (ch === '{') depth++;
    else if (ch === '}' && --depth === 0) return i;
  }
  return code.length;
}

/** The project classes a module names in its className attributes. */
function classNames(file: string): Set<string> {
  const code = modules[file];
  const out = new Set<string>();
  for (const m of code.matchAll(/\bclassName=/g)) {
    const at = m.index! + m[0].length;
    const value = code[at] === '{' ? code.slice(at + 1, matching(code, at)) : code.slice(at, code.indexOf(code[at], at + 1) + 1);
    for (const text of literals(value))
      for (const token of text.split(/\s+/)) if (sheetsNaming.has(token)) out.add(token);
  }
  return out;
}

const sheetsIn = (files: Iterable<string>) => new Set([...files].filter((f) => f in sheets));

// The style sheets in force wherever a root's modules show: those it loads, and those in force
// where every module that loads it lazily shows (it renders inside them). Computed from the
// entry outwards, each root's set shrinking to the common part of its loaders' until none moves.
const inForce = new Map<string, Set<string>>();
{
  const everything = new Set(Object.keys(sheets));
  const loaders = new Map(roots.map((r) => [r, [...graph].filter(([, i]) => i.lazy.includes(r)).map(([f]) => f)]));
  const rootsHolding = (file: string) => roots.filter((r) => closure(r).has(file));
  for (const r of roots) inForce.set(r, r === ENTRY ? sheetsIn(closure(ENTRY)) : everything);
  for (let moved = true; moved; ) {
    moved = false;
    for (const r of roots) {
      if (r === ENTRY) continue;
      const where = loaders.get(r)!.flatMap(rootsHolding).map((holder) => inForce.get(holder)!);
      const common = where.length ? [...where[0]].filter((f) => where.every((w) => w.has(f))) : [];
      const next = new Set([...sheetsIn(closure(r)), ...common, ...inForce.get(ENTRY)!]);
      if (next.size !== inForce.get(r)!.size) {
        inForce.set(r, next);
        moved = true;
      }
    }
  }
}

describe('the style sheets a view loads', () => {
  it('style every class its components name', () => {
    const unstyled: string[] = [];
    for (const root of roots) {
      const styles = inForce.get(root)!;
      for (const file of closure(root)) {
        if (!(file in modules)) continue;
        for (const c of classNames(file)) {
          const naming = [...sheetsNaming.get(c)!];
          if (!naming.some((s) => styles.has(s)))
            unstyled.push(`${file} names .${c} (styled in ${naming.join(', ')}), which loading ${root} does not bring`);
        }
      }
    }
    expect([...new Set(unstyled)]).toEqual([]);
  });

  it('reach no element shown without them', () => {
    // Where each class can be shown: the roots whose loading brings a module naming it.
    const shownFrom = new Map<string, Set<string>>();
    for (const root of roots)
      for (const file of closure(root)) {
        if (!(file in modules)) continue;
        for (const c of classNames(file)) {
          if (!shownFrom.has(c)) shownFrom.set(c, new Set());
          shownFrom.get(c)!.add(root);
        }
      }
    const entryStyles = inForce.get(ENTRY)!;
    const reaching: string[] = [];
    for (const [sheet, text] of Object.entries(sheets)) {
      if (entryStyles.has(sheet)) continue;
      const bringing = roots.filter((r) => inForce.get(r)!.has(sheet));
      for (const sel of selectors(text)) {
        const classes = classesOf(sel);
        // Without a class the rule reaches every element alike, in every view.
        const outside = classes.length === 0
          ? ['anywhere']
          : classes.every((c) => [...(shownFrom.get(c) ?? [])].some((r) => !bringing.includes(r)))
            ? [...new Set(classes.flatMap((c) => [...shownFrom.get(c)!].filter((r) => !bringing.includes(r))))]
            : [];
        if (outside.length) reaching.push(`${sheet}: "${sel}" reaches ${outside.join(', ')}`);
      }
    }
    expect(reaching).toEqual([]);
  });
});
