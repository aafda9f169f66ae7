#!/usr/bin/env bash
# Status at the shapes a generated history does not have, each against git in the same run
# (bench/perf/pairs.py: alternating whole-process pairs, the medians of time and peak memory, the
# lowest and the median ratio): `quillmoor-invoke repo_status` against
# `git status --porcelain=v2 --branch --show-stash`, and a commit's changed files
# (`commit_changes`) against `git show --numstat`. The shapes are made once in
# BUILD/bench/status-shapes/ from repositories bench/git/make_repo.py makes (kept in
# BUILD/bench/git-repos/):
#
#   one-file     one file, one commit
#   six-file     six files, one commit
#   50k-one      50,000 files, one of them changed
#   100k-uc      100,000 files with git's untracked cache; 100k-uc-300 the same with 300 files
#                changed
#   submodule    the 50,000-file history with one submodule, clean; with the untracked cache;
#                with feature.manyFiles
#   big-blobs    two files of 200 MB in the pack, one commit changing both; status, and the
#                changed files of that commit
#   big-blobs-threshold  the same history with core.bigFileThreshold at 100 MB: the history
#                index (the store-backed report an empty analytics store answers) against
#                `git log --numstat`, both counting no lines of the big files, known by size
#
# Builds nothing: build quillmoor-invoke first. Exits non-zero only when something fails to run.
#
#   bench/perf/status_shapes.sh [build-folder] [runs] [shape ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
if [ $# -gt 0 ] && [ -d "$1" ]; then
  build="$(cd "$1" && pwd)"
  shift
else
  build="$(cd "${QM_BUILD_DIR:-$root/build}" && pwd)"
fi
runs="${1:-10}"
[ $# -gt 0 ] && shift
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(one-file six-file 50k-one 100k-uc submodule big-blobs)
invoke="$build/bin/quillmoor-invoke"
[ -x "$invoke" ] || { echo "no program at $invoke: build quillmoor-invoke first" >&2; exit 1; }
source "$root/bench/scratch.sh"
work="$build/bench/status-shapes"
mkdir -p "$work"
# The shapes are made with the user's identity left out.
export GIT_AUTHOR_NAME="Ada Quill" GIT_AUTHOR_EMAIL=ada@example.com GIT_COMMITTER_NAME="Ada Quill" \
  GIT_COMMITTER_EMAIL=ada@example.com GIT_CONFIG_NOSYSTEM=1
gen50k="$(generated_repo "$root" "$build" 50000 500 200 uniform)"
scratch_home qm-status-shapes-bench

# A clean clone of a generated repository with a fresh index (no entry racily clean).
clean_clone() {
  git clone -q --no-local "$1" "$2"
  sleep 1.1
  git -C "$2" update-index -q --really-refresh
}

# Changes N tracked files of the work tree at $1 (the first N of `git ls-files`), then refreshes
# the index so that only those differ.
change_files() {
  git -C "$1" ls-files | sed -n "1,$2p" | while read -r f; do echo "changed" >> "$1/$f"; done
  sleep 1.1
  git -C "$1" update-index -q --refresh || true
}

make_shape() {
  local shape=$1 dir="$work/$1"
  [ -e "$dir.complete" ] && return 0
  rm -rf "$dir"
  echo "making $dir" >&2
  case "$shape" in
    one-file|six-file)
      git init -q -b main "$dir"
      local n=1
      [ "$shape" = six-file ] && n=6
      for i in $(seq 1 "$n"); do echo "file $i" > "$dir/file$i.txt"; done
      git -C "$dir" add -A
      git -C "$dir" commit -q -m one ;;
    50k-one)
      clean_clone "$gen50k" "$dir"
      change_files "$dir" 1 ;;
    100k-uc|100k-uc-300)
      local gen100k
      gen100k="$(generated_repo "$root" "$build" 100000 1000 50 uniform)"
      clean_clone "$gen100k" "$dir"
      git -C "$dir" config core.untrackedCache true
      git -C "$dir" update-index --untracked-cache
      git -C "$dir" status >/dev/null
      [ "$shape" = 100k-uc-300 ] && change_files "$dir" 300
      git -C "$dir" status >/dev/null ;;
    submodule|submodule-uc|submodule-many)
      clean_clone "$gen50k" "$dir"
      git init -q -b main "$work/$shape-module-source"
      echo "inside" > "$work/$shape-module-source/inside.txt"
      git -C "$work/$shape-module-source" add -A
      git -C "$work/$shape-module-source" commit -q -m inside
      git -C "$dir" -c protocol.file.allow=always submodule --quiet add "$work/$shape-module-source" modules/inner
      git -C "$dir" commit -q -m "a submodule"
      case "$shape" in
        submodule-uc)
          git -C "$dir" config core.untrackedCache true
          git -C "$dir" update-index --untracked-cache ;;
        submodule-many) git -C "$dir" config feature.manyFiles true; git -C "$dir" update-index --index-version 4 ;;
      esac
      sleep 1.1
      git -C "$dir" update-index -q --really-refresh
      git -C "$dir" status >/dev/null ;;
    big-blobs)
      git init -q -b main "$dir"
      python3 - "$dir" <<'EOF'
import os, random, sys
rng = random.Random(7)
words = [("w%d" % i).encode() for i in range(5000)]
for name in ("big-a.txt", "big-b.txt"):
    with open(os.path.join(sys.argv[1], name), "wb") as f:
        written = 0
        while written < 200 << 20:
            line = b" ".join(rng.choice(words) for _ in range(12)) + b"\n"
            f.write(line)
            written += len(line)
EOF
      echo "small" > "$dir/small.txt"
      git -C "$dir" add -A
      git -C "$dir" commit -q -m "big files"
      for name in big-a.txt big-b.txt; do sed -i '1000s/^/changed /' "$dir/$name"; done
      git -C "$dir" commit -q -am "both big files changed"
      git -C "$dir" gc -q
      sleep 1.1
      git -C "$dir" update-index -q --really-refresh ;;
    big-blobs-threshold)
      make_shape big-blobs
      git clone -q --no-local --no-checkout "$work/big-blobs" "$dir"
      git -C "$dir" config core.bigFileThreshold 100m ;;
  esac
  touch "$dir.complete"
}

status_pair() {
  local label=$1 dir=$2
  shift 2
  python3 -B "$root/bench/perf/pairs.py" --runs "$runs" --label "$label" \
    --ours "$invoke repo_status '{\"path\":\"$dir\"}'" \
    --git "git -C $dir $* status --porcelain=v2 --branch --show-stash"
}

echo "$(git --version); $runs rounds"
for shape in "${shapes[@]}"; do
  case "$shape" in
    100k-uc) make_shape 100k-uc; make_shape 100k-uc-300
      status_pair "status, 100,000 files, untracked cache" "$work/100k-uc"
      status_pair "status, the same with 300 files changed" "$work/100k-uc-300" ;;
    submodule) make_shape submodule; make_shape submodule-uc; make_shape submodule-many
      status_pair "status with a submodule, clean" "$work/submodule"
      status_pair "status with a submodule, untracked cache" "$work/submodule-uc"
      status_pair "status with a submodule, feature.manyFiles" "$work/submodule-many" ;;
    big-blobs) make_shape big-blobs
      status_pair "status, 200 MB blobs in the pack" "$work/big-blobs"
      python3 -B "$root/bench/perf/pairs.py" --runs "$runs" --label "changed files of a commit of 200 MB blobs" \
        --ours "$invoke commit_changes '{\"path\":\"$work/big-blobs\",\"commit\":\"HEAD\"}'" \
        --git "git -C $work/big-blobs show --numstat --format= HEAD" ;;
    big-blobs-threshold) make_shape big-blobs-threshold
      python3 -B "$root/bench/perf/pairs.py" --runs "$runs" --label "history index, blobs over core.bigFileThreshold" \
        --ours "sh -c 'rm -rf \"\$XDG_CONFIG_HOME/quillmoor/analytics\"; exec $invoke repo_insights_compare_last_week \"\$1\"' - '{\"path\":\"$work/big-blobs-threshold\"}'" \
        --git "git -C $work/big-blobs-threshold log --numstat --no-renames --format=%H%x09%an%x09%ae%x09%ct%x09%s" ;;
    *) make_shape "$shape"
      status_pair "status, $shape" "$work/$shape" ;;
  esac
done
