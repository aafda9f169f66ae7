#!/usr/bin/env bash
# A switch between two branches that differ in every one of N files kept in another character set
# (`*.txt working-tree-encoding=UTF-16`, so git converts each as it writes it), by the program
# (repo_checkout in a fresh quillmoor-invoke: the work tree's writer, which has git convert those
# files) and by `git switch`, taking turns in every round, each switch timed as a whole process
# and the work tree switched back by git between them. Prints the median times and the lowest and
# the median of the rounds' ratios (program / git); asserts nothing about time.
# Builds nothing: build quillmoor-invoke first.
#
#   bench/git/encoded_switch.sh [build-folder] [FILES] [runs]
#
# The repository (2,000 UTF-16 files in 20 folders by default, a few kilobytes each) is made once
# in BUILD/bench/encoded-switch/ and reused. Git and the program run with a throw-away HOME.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
else
  build="$(cd "${QM_BUILD_DIR:-$root/build}" && pwd)"
fi
files="${1:-2000}" runs="${2:-7}"
invoke="$build/bin/quillmoor-invoke"
[ -x "$invoke" ] || { echo "no program at $invoke: build quillmoor-invoke first" >&2; exit 1; }

source "$root/bench/scratch.sh"
scratch_home encoded-switch
export LC_ALL=C
git config --global user.name bench
git config --global user.email bench@example.com

repo="$build/bench/encoded-switch/$files"
if [ ! -d "$repo/.git" ]; then
  rm -rf "$repo"
  mkdir -p "$repo"
  python3 - "$repo" "$files" main <<'EOF'
import os, random, sys
top, files, side = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(11)
words = ["café", "naïve", "value", "index", "name", "path", "write", "folder", "€", "ß"]
with open(os.path.join(top, ".gitattributes"), "w") as f:
    f.write("*.txt working-tree-encoding=UTF-16\n")
for i in range(files):
    folder = os.path.join(top, f"d{i % 20:02d}")
    os.makedirs(folder, exist_ok=True)
    text = "".join(" ".join(rng.choice(words) for _ in range(rng.randint(2, 10))) + "\n"
                   for _ in range(rng.randint(10, 120)))
    with open(os.path.join(folder, f"f{i:05d}.txt"), "wb") as f:
        f.write(text.encode("utf-16"))
EOF
  (cd "$repo" && git init -q -b main && git add -A && git commit -qm base && git checkout -q -b other &&
   python3 - "$files" <<'EOF'
import sys
for i in range(int(sys.argv[1])):
    p = f"d{i % 20:02d}/f{i:05d}.txt"
    text = open(p, "rb").read().decode("utf-16") + "changed on other\n"
    open(p, "wb").write(text.encode("utf-16"))
EOF
   git commit -qam other && git checkout -q main)
fi
cd "$repo"
git checkout -q -f main
git clean -qfdx

now() { date +%s%N; }
timed() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(now)
  echo $(( (end - start) / 1000 ))
}
declare -a ours git_times
for ((r = 0; r < runs; r++)); do
  ours+=("$(timed "$invoke" repo_checkout "{\"path\":\"$repo\",\"branch\":\"other\",\"createIfMissing\":false}")")
  [ "$(git symbolic-ref --short HEAD)" = other ] && [ -z "$(git status --porcelain)" ] ||
    { echo "the program's switch did not land cleanly" >&2; exit 1; }
  git checkout -q -f main
  git_times+=("$(timed git switch -q other)")
  git checkout -q -f main
done

python3 - "$files" "$runs" "${ours[*]}" "${git_times[*]}" <<'EOF'
import statistics, sys
files, runs = sys.argv[1], sys.argv[2]
ours, git = ([int(x) / 1000 for x in a.split()] for a in sys.argv[3:])
ratios = [o / g for o, g in zip(ours, git)]
print(f"switch between branches differing in {files} UTF-16 files, {runs} rounds (ms; ratio = program / git per round)")
print(f"{'git':>9} {'program':>9} {'min ratio':>10} {'median ratio':>13}")
print(f"{statistics.median(git):9.1f} {statistics.median(ours):9.1f} {min(ratios):10.2f} {statistics.median(ratios):13.2f}")
EOF
