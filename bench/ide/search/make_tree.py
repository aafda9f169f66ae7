#!/usr/bin/env python3
"""Makes the IDE search benchmark's repository: FILES text files (about 5 KB each, so 100,000 of
them hold some 0.5 GB) of source-like lines in nested folders, with a fixed seed, committed with
git so that `git grep` searches the same files the IDE does.

    make_tree.py FOLDER [--files N]
"""
import argparse
import os
import random
import subprocess

WORDS = (
    "the of and to in is that for it as with was on be by this are from or at an have which not but can "
    "function return const let value index result error string number object array list item count "
    "update create delete select insert table column query request response client server handler "
    "config option default token session user account repository commit branch merge rebase status "
    "render component state props event listener callback promise async await import export module "
    "package version build test assert expect mock fixture parse format write read open close path"
).split()
EXTENSIONS = [".ts", ".js", ".py", ".rs", ".go", ".md", ".txt", ".json", ".css", ".html"]


def paragraphs(rng, count):
    out = []
    for _ in range(count):
        lines = []
        for _ in range(rng.randint(8, 16)):
            indent = "    " * rng.randint(0, 3)
            lines.append(indent + " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))))
        out.append("\n".join(lines) + "\n")
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--files", type=int, default=100000)
    args = parser.parse_args()
    rng = random.Random(42)
    pool = paragraphs(rng, 4000)
    os.makedirs(args.folder, exist_ok=True)
    per_folder = 100
    for i in range(args.files):
        group = i // per_folder
        folder = os.path.join(args.folder, "src", f"area{group // 50:02d}", f"mod{group % 50:02d}")
        if i % per_folder == 0:
            os.makedirs(folder, exist_ok=True)
        name = f"file{i % per_folder:03d}{EXTENSIONS[i % len(EXTENSIONS)]}"
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write("".join(rng.choice(pool) for _ in range(rng.randint(3, 6))))
    env = dict(os.environ, GIT_AUTHOR_NAME="bench", GIT_AUTHOR_EMAIL="bench@example.invalid",
               GIT_COMMITTER_NAME="bench", GIT_COMMITTER_EMAIL="bench@example.invalid")
    run = lambda *a: subprocess.run(["git", "-C", args.folder, *a], check=True, env=env,
                                    stdout=subprocess.DEVNULL)
    run("init", "-q", "-b", "main")
    run("add", "-A")
    run("commit", "-q", "-m", "tree")


if __name__ == "__main__":
    main()
