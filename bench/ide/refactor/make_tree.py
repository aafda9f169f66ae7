#!/usr/bin/env python3
"""Makes the refactor benchmark's repository: FILES TypeScript and JavaScript files of about 20 KB
of source-like lines (fixed seed) in nested folders, a quarter of them calling loadUser, which
src/api.ts declares; committed with git so that `git grep` and `git apply` see the same files.

    make_tree.py FOLDER [--files N]
"""
import argparse
import os
import random
import subprocess

WORDS = (
    "value index result error string number object array list item count update create select "
    "request response client server handler config option token session account commit branch "
    "render component state props event listener callback promise module package version build"
).split()


def line(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(3, 8))]
    return f"  const {words[0]}{rng.randint(0, 999)} = {'.'.join(words[1:])}({rng.randint(0, 99)});"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--files", type=int, default=2000)
    args = parser.parse_args()
    rng = random.Random(7)
    os.makedirs(os.path.join(args.folder, "src"), exist_ok=True)
    with open(os.path.join(args.folder, "src", "api.ts"), "w") as f:
        f.write("export function loadUser(id: number) {\n  return id;\n}\n")
    for i in range(args.files - 1):
        folder = os.path.join(args.folder, "src", f"area{i // 100:02d}")
        os.makedirs(folder, exist_ok=True)
        lines = [f"// file {i}", "export function run() {"]
        size = 0
        while size < 20000:
            lines.append(line(rng))
            size += len(lines[-1]) + 1
        if i % 4 == 0:
            lines.insert(len(lines) // 2, "  loadUser(1); // loadUsers stays")
        lines.append("}")
        ext = ".ts" if i % 2 == 0 else ".js"
        with open(os.path.join(folder, f"file{i:04d}{ext}"), "w") as f:
            f.write("\n".join(lines) + "\n")
    git = ["git", "-c", "user.name=Bench", "-c", "user.email=bench@example.invalid"]
    subprocess.run(["git", "init", "-q", "-b", "main", args.folder], check=True)
    subprocess.run(git + ["add", "-A"], cwd=args.folder, check=True)
    subprocess.run(git + ["commit", "-q", "-m", "tree"], cwd=args.folder, check=True)


if __name__ == "__main__":
    main()
