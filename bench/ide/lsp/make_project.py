#!/usr/bin/env python3
"""Makes the language-server benchmark's TypeScript project: FILES modules under src/, each with a
class, a few functions and calls into the module before it, with a fixed seed.

    make_project.py FOLDER [--files N]
"""
import argparse
import os
import random


def module(i, rng):
    lines = []
    if i > 0:
        lines.append(f"import {{ Service{i - 1}, helper{i - 1} }} from './mod{i - 1:03d}';")
    lines.append("")
    lines.append(f"export class Service{i} {{")
    lines.append("  private count = 0;")
    for m in range(rng.randint(4, 8)):
        lines.append(f"  method{m}(value: number): number {{")
        lines.append(f"    this.count += value * {m + 1};")
        lines.append("    return this.count;")
        lines.append("  }")
    lines.append("}")
    lines.append("")
    for f in range(rng.randint(3, 6)):
        body = f"helper{i - 1}(value) + " if i > 0 else ""
        lines.append(f"export function {'helper' if f == 0 else 'util'}{i if f == 0 else f'{i}_{f}'}(value: number): number {{")
        lines.append(f"  return {body}value * {f + 2};")
        lines.append("}")
        lines.append("")
    if i > 0:
        lines.append(f"export const shared{i} = new Service{i - 1}().method0(helper{i - 1}(1));")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--files", type=int, default=200)
    args = parser.parse_args()
    rng = random.Random(7)
    src = os.path.join(args.folder, "src")
    os.makedirs(src, exist_ok=True)
    for i in range(args.files):
        with open(os.path.join(src, f"mod{i:03d}.ts"), "w", encoding="utf-8") as f:
            f.write(module(i, rng))
    with open(os.path.join(args.folder, "tsconfig.json"), "w", encoding="utf-8") as f:
        f.write('{"compilerOptions":{"strict":true,"noEmit":true,"target":"es2020"},"include":["src"]}\n')


if __name__ == "__main__":
    main()
