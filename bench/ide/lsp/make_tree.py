#!/usr/bin/env python3
"""Makes the symbol-lookup benchmark's repository: FILES TypeScript files of about 20 KB each
(declarations and calls of generated names, one of them, `targetLookup`, declared in one file and
called in many), committed with git so that `git grep` searches the same files the IDE does.

    make_tree.py FOLDER [--files N]
"""
import argparse
import os
import random
import subprocess

WORDS = "value index result count item state props event handler config option token user account".split()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--files", type=int, default=2000)
    args = parser.parse_args()
    rng = random.Random(11)
    for i in range(args.files):
        folder = os.path.join(args.folder, "src", f"area{i // 100:02d}")
        os.makedirs(folder, exist_ok=True)
        lines = []
        if i == args.files // 2:
            lines.append("export function targetLookup(value: number): number { return value * 2; }")
        size = 0
        n = 0
        while size < 20000:
            n += 1
            name = f"{rng.choice(WORDS)}{i}_{n}"
            if n % 3 == 0:
                line = f"export function {name}({rng.choice(WORDS)}: number) {{ return {rng.choice(WORDS)} + {n}; }}"
            elif n % 3 == 1:
                line = f"    const {name} = {rng.choice(WORDS)}.{rng.choice(WORDS)}({rng.choice(WORDS)}, {n});"
            else:
                call = "targetLookup" if rng.random() < 0.05 else rng.choice(WORDS)
                line = f"    {call}({rng.choice(WORDS)} + {n}); // {' '.join(rng.choice(WORDS) for _ in range(6))}"
            lines.append(line)
            size += len(line) + 1
        with open(os.path.join(folder, f"file{i:04d}.ts"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
    env = dict(os.environ, GIT_AUTHOR_NAME="bench", GIT_AUTHOR_EMAIL="bench@example.invalid",
               GIT_COMMITTER_NAME="bench", GIT_COMMITTER_EMAIL="bench@example.invalid")
    run = lambda *a: subprocess.run(["git", "-C", args.folder, *a], check=True, env=env, stdout=subprocess.DEVNULL)
    run("init", "-q", "-b", "main")
    run("add", "-A")
    run("commit", "-q", "-m", "tree")


if __name__ == "__main__":
    main()
