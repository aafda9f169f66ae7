// Text must read at 4.5:1 against what it is drawn on, in both themes. The ratios are computed
// from the colours the style sheets define: the themes' variables in tokens.css and every rule of
// the project's sheets that sets a text colour (with the rule's own background where it sets
// one, otherwise on every surface a view draws on). A colour changed later is caught here.
import { describe, expect, it } from 'vitest';

const sheets = import.meta.glob('/src/**/*.css', { query: '?raw', import: 'default', eager: true }) as Record<string, string>;
const TOKENS = '/src/styles/tokens.css';

type Theme = Record<string, string>;

function stripComments(css: string): string {
  return css.replace(/\/\*[\s\S]*?\*\//g, '');
}

function variablesOf(css: string, selector: string): Theme {
  const text = stripComments(css);
  const re = new RegExp(`(^|\\})\\s*${selector.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\s*\\{([^}]*)\\}`, 'm');
  const m = text.match(re);
  if (!m) throw new Error(`tokens.css has no block for ${selector}`);
  const vars: Theme = {};
  for (const d of m[2].matchAll(/--([\w-]+)\s*:\s*([^;]+);/g)) vars[d[1]] = d[2].trim();
  return vars;
}

const dark = variablesOf(sheets[TOKENS], ':root');
const themes: Record<string, Theme> = { dark, light: { ...dark, ...variablesOf(sheets[TOKENS], ':root.light') } };

// What views draw text on: the page, its panels, a hovered and a selected row.
const SURFACES = ['bg', 'bg-sunken', 'panel', 'panel-raised', 'hover', 'selected'];

type Rgb = [number, number, number];

// A colour value in the theme as red, green, blue; null for what is not one opaque colour
// (transparent, inherit, a mix, a colour with alpha).
function resolve(value: string, theme: Theme, depth = 0): Rgb | null {
  const v = value.replace(/!important/, '').trim();
  const ref = v.match(/^var\(\s*--([\w-]+)\s*(?:,\s*(.+))?\)$/);
  if (ref) {
    const own = theme[ref[1]];
    if (own !== undefined && depth < 8) return resolve(own, theme, depth + 1);
    return ref[2] ? resolve(ref[2], theme, depth + 1) : null;
  }
  if (v === 'white') return [255, 255, 255];
  if (v === 'black') return [0, 0, 0];
  const hex = v.match(/^#([0-9a-f]{3}|[0-9a-f]{6})$/i);
  if (!hex) return null;
  const h = hex[1].length === 3 ? [...hex[1]].map((c) => c + c).join('') : hex[1];
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as Rgb;
}

function luminance([r, g, b]: Rgb): number {
  const lin = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

function ratio(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

interface Rule {
  sheet: string;
  selector: string;
  decls: Record<string, string>;
}

function rulesOf(sheet: string, css: string): Rule[] {
  const rules: Rule[] = [];
  const text = stripComments(css).replace(/@(import|charset)[^;]*;/g, '');
  // Innermost blocks only: a rule inside @media is read like any other.
  for (const m of text.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const selector = m[1].trim();
    if (selector.startsWith('@') || /^(from|to|\d+%)/.test(selector)) continue;
    const decls: Record<string, string> = {};
    for (const d of m[2].matchAll(/([\w-]+)\s*:\s*([^;]+)/g)) decls[d[1].toLowerCase()] = d[2].trim();
    rules.push({ sheet, selector, decls });
  }
  return rules;
}

// The background a rule paints, when it is one colour ("background: var(--panel)" or
// "background-color: #fff"); undefined when it sets none, null when it is not a plain colour.
function backgroundOf(rule: Rule): string | null | undefined {
  const bg = rule.decls['background-color'] ?? rule.decls['background'];
  // A transparent button shows the surface under it.
  if (bg === undefined || /^(none|transparent)$/.test(bg.replace(/!important/, '').trim())) return undefined;
  return /^(var\([^()]*\)|#[0-9a-f]{3,6}|white|black)$/i.test(bg.replace(/!important/, '').trim()) ? bg : null;
}

// Text that need not meet the ratio: a disabled control's.
function exempt(rule: Rule): boolean {
  return /:disabled|\[disabled\]|\[aria-disabled/.test(rule.selector);
}

function themesOf(rule: Rule): string[] {
  if (/:root:not\(\.light\)|(^|[\s(])\.dark\b/.test(rule.selector)) return ['dark'];
  if (/(^|[\s,(]):root\.light|(^|\s)\.light\b/.test(rule.selector)) return ['light'];
  return ['dark', 'light'];
}

interface Failure {
  where: string;
  theme: string;
  on: string;
  ratio: number;
}

// A rule for an element inside another ("a .b") without a background of its own is drawn on the
// background the outer element's rule paints, when the sheets give it one.
function groundOf(rule: Rule, rules: Rule[]): string | null | undefined {
  const own = backgroundOf(rule);
  if (own !== undefined) return own;
  const parts = rule.selector.split(/\s+/);
  for (let n = parts.length - 1; n > 0; n--) {
    const outer = parts.slice(0, n).join(' ');
    const found = rules.find((r) => r.selector === outer && backgroundOf(r) !== undefined);
    if (found) return backgroundOf(found);
  }
  return undefined;
}

function failuresOf(rules: Rule[]): Failure[] {
  const out: Failure[] = [];
  for (const rule of rules) {
    const color = rule.decls['color'];
    if (!color || exempt(rule)) continue;
    const bg = groundOf(rule, rules);
    if (bg === null) continue;  // drawn on a mix or a picture: not computable from the sheet
    for (const name of themesOf(rule)) {
      const theme = themes[name];
      const fg = resolve(color, theme);
      if (!fg) continue;
      const grounds = bg === undefined ? SURFACES.map((s) => `var(--${s})`) : [bg];
      for (const g of grounds) {
        const rgb = resolve(g, theme);
        if (!rgb) continue;
        const r = ratio(fg, rgb);
        if (r < 4.5) out.push({ where: `${rule.sheet}: ${rule.selector} { color: ${color} }`, theme: name, on: g, ratio: Math.round(r * 100) / 100 });
      }
    }
  }
  return out;
}

describe('contrast of the themes', () => {
  it('reads the colours it checks from the theme', () => {
    // Guards the parser: a renamed block or variable would leave nothing to check.
    for (const t of Object.values(themes))
      for (const s of [...SURFACES, 'text', 'text-muted', 'text-faint', 'accent-strong', 'info'])
        expect(resolve(`var(--${s})`, t), s).not.toBeNull();
    expect(themes.light.text).not.toBe(themes.dark.text);
  });

  it('computes the ratio as the guidelines define it', () => {
    expect(ratio([255, 255, 255], [0, 0, 0])).toBeCloseTo(21, 5);
    expect(ratio([255, 255, 255], [0x4f, 0x7d, 0xff])).toBeCloseTo(3.68, 2);
    expect(ratio([0x77, 0x77, 0x77], [255, 255, 255])).toBeCloseTo(4.48, 2);
  });

  it('keeps every text colour of the theme at 4.5:1 on every surface', () => {
    const inks = ['text', 'text-muted', 'text-faint', 'accent', 'ok', 'warn', 'danger', 'info', 'danger-text', 'added', 'removed', 'modified', 'untracked', 'conflicted'];
    const low: string[] = [];
    for (const [name, t] of Object.entries(themes))
      for (const ink of inks)
        for (const s of SURFACES) {
          const r = ratio(resolve(`var(--${ink})`, t)!, resolve(`var(--${s})`, t)!);
          if (r < 4.5) low.push(`${name}: --${ink} on --${s} ${r.toFixed(2)}`);
        }
    expect(low).toEqual([]);
  });

  it('keeps the text of every rule of the style sheets at 4.5:1 in both themes', () => {
    const rules = Object.entries(sheets).flatMap(([f, css]) => rulesOf(f, css));
    expect(rules.length).toBeGreaterThan(100);
    const low = failuresOf(rules).map((f) => `${f.theme}: ${f.where} on ${f.on} = ${f.ratio}`);
    expect(low).toEqual([]);
  });

  it('finds low contrast in a rule, with its own background or on the surfaces', () => {
    const cases: [string, boolean][] = [
      ['.a { background: var(--accent-strong); color: #fff; }', false],
      ['.a { color: var(--text); }', true],
      ['.a { color: #777; background: #fff; }', false],
      ['.a:disabled { color: #777; background: #fff; }', true],
      ['.a { color: #fff; background: color-mix(in srgb, var(--ok) 20%, transparent); }', true],
      ['.a { color: var(--missing); }', true],
      ['.a { color: var(--accent); background: none; }', true],
      ['.a { color: #2563eb; background: transparent; }', false],
      ['.a { background: #fde68a; } .a .b { color: #1f2937; }', true],
      ['.a { background: #1f2937; } .a .b { color: #3a4151; }', false],
    ];
    const fixed = { ...themes.dark, 'accent-strong': '#4f7dff' };
    for (const [css, passes] of cases) {
      const rules = rulesOf('t.css', css);
      const saved = themes.dark;
      themes.dark = fixed;
      try {
        expect(failuresOf(rules.map((r) => ({ ...r, selector: `:root:not(.light) ${r.selector}` }))).length === 0, css).toBe(passes);
      } finally {
        themes.dark = saved;
      }
    }
  });
});
