#!/usr/bin/env bash
# The branch list of clones with many branches, each local branch tracking a remote-tracking
# branch of its own a few commits away from it (half ahead, half behind), beside
# `git for-each-ref refs/heads refs/remotes` with the same fields (upstream, ahead/behind, newest
# commit): qm_git_bench's case "branch list", RUNS alternating rounds per shape. The shapes:
# 500, 1,000, 2,000 and 5,000 such pairs, with the references loose (a file each) and packed
# (one packed-refs file), and the clone of a long history as a user's is (bench/scratch.sh
# real_clone: a thousand references, three local branches). Each shape is made once beside the
# real-shaped history bench/git/make_repo.py makes (its pack files linked, not copied), in
# BUILD/bench/git-repos/, with a commit-graph file. Builds nothing: build qm_git_bench and
# quillmoor-invoke first.
#
#   bench/git/branches.sh [build-folder] [runs] [sizes] [invoke]
#
# `sizes` is a list such as "500 5000" (default "500 1000 2000 5000"); `invoke` names another
# quillmoor-invoke to time (an earlier build, for a figure before a change).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
runs="${2:-10}"
sizes="${3:-500 1000 2000 5000}"
invoke="${4:-$build/bin/quillmoor-invoke}"
bench="$build/bench/qm_git_bench"
[ -x "$bench" ] && [ -x "$invoke" ] || { echo "build qm_git_bench and quillmoor-invoke first" >&2; exit 1; }
source "$root/bench/scratch.sh"
clone="$(real_clone "$root" "$build")"

# make_shape N FORM: prints the path of the clone with N tracking pairs, FORM loose or packed.
make_shape() {
  local made="$clone-$1-tracking-$2"
  if [ ! -e "$made.complete" ]; then
    echo "making $made" >&2
    rm -rf "$made"
    git clone -q --no-checkout "$clone" "$made" >&2
    # Pairs spread over main's first-parent line, three first-parent commits apart.
    git -C "$made" rev-list --first-parent origin/main | awk -v n="$1" '{ line[NR] = $1 } END {
        step = int((NR - 4) / n); if (step < 1) step = 1
        for (i = 0; i < n; i++) {
          a = line[1 + i * step]; b = line[4 + i * step]
          if (i % 2) { t = a; a = b; b = t }
          printf "create refs/heads/b%05d %s\ncreate refs/remotes/origin/b%05d %s\n", i, a, i, b
        }
      }' | git -C "$made" update-ref --stdin
    for ((i = 0; i < $1; i++)); do
      printf '[branch "b%05d"]\n\tremote = origin\n\tmerge = refs/heads/b%05d\n' "$i" "$i"
    done >>"$made/.git/config"
    if [ "$2" = packed ]; then git -C "$made" pack-refs --all; fi
    git -C "$made" commit-graph write --reachable >&2
    touch "$made.complete"
  fi
  echo "$made"
}

scratch_home qm-branches-bench
file="$(git -C "$clone" ls-tree -r --name-only HEAD | head -1 || true)"
echo "$(git --version); $runs alternating rounds per shape"
echo "== the clone of a long history: $(git -C "$clone" for-each-ref | wc -l) references, $(git -C "$clone" branch | wc -l) local branches"
"$bench" --repo "$clone" --invoke "$invoke" --file "$file" --only "branch list" --runs "$runs"
for size in $sizes; do
  for form in loose packed; do
    repo="$(make_shape "$size" "$form")"
    echo "== $size local branches tracking $size remote-tracking branches, $form"
    "$bench" --repo "$repo" --invoke "$invoke" --file "$file" --only "branch list" --runs "$runs"
  done
done
