#!/usr/bin/env python3
"""Makes the toolbox benchmark's data, deterministically (a fixed seed):

  make_data.py search DIR --repos 60 --files 2000
      DIR/repo-00 ... : Git repositories of source-like files (TypeScript, Rust, Python, Markdown
      and JSON) in nested folders, committed once. The word "return" stands on many lines; the
      identifier "zanzibarQuux" in about one file in 4,000; "fn handle_*" declarations in the
      Rust files.

  make_data.py refactor DIR --folders 5 --files 5000
      DIR/part-0 ... : plain folders of source-like files, about a third of which hold the
      literal "legacyClientName" (some several times), and one 8 MiB file in part-0 that holds
      it on many lines.
"""
import argparse
import os
import random
import subprocess

WORDS = ("value items count index buffer result handle request response client server config "
         "state cache queue token stream parser reader writer module widget layout render event "
         "signal option params payload record entry folder schema update delete create").split()
EXT = [".ts", ".rs", ".py", ".md", ".json"]


def ident(rng):
    a, b = rng.choice(WORDS), rng.choice(WORDS)
    return a + b.capitalize()


def source_text(rng, ext, rare, literal=None, literal_lines=0):
    lines = []
    n = rng.randint(20, 70)
    for i in range(n):
        name = ident(rng)
        if ext == ".rs":
            kind = rng.random()
            if kind < 0.15:
                lines.append(f"pub fn handle_{rng.choice(WORDS)}({name}: &str) -> Option<u32> {{")
            elif kind < 0.45:
                lines.append(f"    return {name}.len() as u32; // {rng.choice(WORDS)}")
            else:
                lines.append(f"    let {name} = {rng.choice(WORDS)}({rng.randint(0, 999)});")
        elif ext == ".ts":
            kind = rng.random()
            if kind < 0.35:
                lines.append(f"  return this.{name}?.{rng.choice(WORDS)} ?? {rng.randint(0, 99)};")
            else:
                lines.append(f"const {name}: number = {rng.randint(0, 9999)}; // {rng.choice(WORDS)} é")
        elif ext == ".py":
            lines.append(f"    return {name}({rng.choice(WORDS)})" if rng.random() < 0.3
                         else f"{name} = [{rng.randint(0, 9)}, {rng.randint(0, 9)}]  # {rng.choice(WORDS)}")
        elif ext == ".md":
            lines.append(" ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))))
        else:
            lines.append(f'  "{name}": {rng.randint(0, 99999)},')
    if rare:
        lines.insert(rng.randrange(len(lines)), f"    let zanzibarQuux = {rng.randint(0, 9)};")
    for _ in range(literal_lines):
        lines.insert(rng.randrange(len(lines) + 1), f"  const c = new legacyClientName({rng.randint(0, 9)}); // legacyClientName")
    return "\n".join(lines) + "\n"


def spread(rng, root, files, depth_folders):
    """Relative paths of `files` files spread over nested folders."""
    folders = [""]
    for i in range(depth_folders):
        parent = rng.choice(folders)
        folders.append(os.path.join(parent, f"{rng.choice(WORDS)}{i}"))
    return [os.path.join(rng.choice(folders), f"{ident(rng)}{i}{rng.choice(EXT)}") for i in range(files)]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def make_search(root, repos, files):
    rng = random.Random(4711)
    for r in range(repos):
        repo = os.path.join(root, f"repo-{r:02d}")
        for rel in spread(rng, repo, files, 40):
            ext = os.path.splitext(rel)[1]
            write(os.path.join(repo, rel), source_text(rng, ext, rng.random() < 1 / 4000))
        env = dict(os.environ, GIT_AUTHOR_NAME="Bench", GIT_AUTHOR_EMAIL="bench@example.invalid",
                   GIT_COMMITTER_NAME="Bench", GIT_COMMITTER_EMAIL="bench@example.invalid")
        subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True, env=env)
        subprocess.run(["git", "-C", repo, "add", "-A"], check=True, env=env)
        subprocess.run(["git", "-C", repo, "commit", "-q", "-m", "bench data"], check=True, env=env)


def make_refactor(root, folders, files):
    rng = random.Random(815)
    for p in range(folders):
        part = os.path.join(root, f"part-{p}")
        for rel in spread(rng, part, files, 30):
            ext = os.path.splitext(rel)[1]
            hits = rng.choice([1, 1, 2, 3]) if rng.random() < 0.33 else 0
            write(os.path.join(part, rel), source_text(rng, ext, False, "legacyClientName", hits))
    # One large file: the apply holds no more than one file's text at a time.
    big = []
    size = 0
    while size < 8 * 1024 * 1024:
        line = f"  legacyClientName.call({rng.randint(0, 99999)}); // {ident(rng)} {ident(rng)}"
        big.append(line)
        size += len(line) + 1
    write(os.path.join(root, "part-0", "generated", "big.ts"), "\n".join(big) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["search", "refactor"])
    ap.add_argument("dir")
    ap.add_argument("--repos", type=int, default=60)
    ap.add_argument("--folders", type=int, default=5)
    ap.add_argument("--files", type=int, default=2000)
    a = ap.parse_args()
    if a.what == "search":
        make_search(a.dir, a.repos, a.files)
    else:
        make_refactor(a.dir, a.folders, a.files)


if __name__ == "__main__":
    main()
