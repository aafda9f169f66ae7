# Sourced by benchmark scripts (bash): what they share.
#
# scratch_home NAME: a scratch folder ($scratch, removed at exit) with a HOME and XDG folders of
# its own in it, exported, so that nothing reads or writes the user's.
scratch_home() {
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
  export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/home/.cache" \
    XDG_DATA_HOME="$scratch/home/.local/share" XDG_STATE_HOME="$scratch/home/.local/state" GIT_CONFIG_NOSYSTEM=1
  mkdir -p "$HOME"
  unset GIT_CONFIG_GLOBAL GIT_DIR GIT_WORK_TREE
}

# generated_repo ROOT BUILD FILES FOLDERS COMMITS SHAPE [STRETCH]: prints the path of the repository
# bench/git/make_repo.py makes of that size and shape (its dates STRETCHed, when given), made once
# in BUILD/bench/git-repos/ (the mark that it is whole sits beside it: inside, it would be one more
# untracked file).
generated_repo() {
  local generator made started stretch="${7:-1}"
  generator="$(sha1sum "$1/bench/git/make_repo.py" | cut -c1-8)"
  made="$2/bench/git-repos/$3-$4-$5-$6$([ "$stretch" = 1 ] || echo "-x$stretch")-$generator"
  if [ ! -e "$made.complete" ]; then
    echo "making $made ($6 shape: $3 files, $5 commits${7:+, dates stretched $7 times})" >&2
    rm -rf "$made"
    mkdir -p "$(dirname "$made")"
    started=$SECONDS
    python3 "$1/bench/git/make_repo.py" "$made" --files "$3" --folders "$4" --commits "$5" --shape "$6" --stretch "$stretch" >&2
    touch "$made.complete"
    echo "made in $(( SECONDS - started )) s" >&2
  fi
  echo "$made"
}

# real_history ROOT BUILD: prints the path of the largest real-shaped history the benchmarks use:
# 4,800 files and 100,000 commits, some 82,000 of them reachable from HEAD (as many as git's own
# history has).
real_history() { generated_repo "$1" "$2" 4800 10 100000 real; }

# real_dated_history ROOT BUILD: the same history with its dates spread over some nineteen years
# (make_repo.py --stretch 18), as long a time as git's own history spans: a few hundred commits a
# month, so that a window of a month or a year holds what it holds there.
real_dated_history() { generated_repo "$1" "$2" 4800 10 100000 real 18; }

# real_clone ROOT BUILD: prints the path of a clone of real_history as a user's clone of a long-lived
# project is: the pack the clone made, about a thousand references in a packed-refs file (a few
# branches of origin's, the tags the clone brought and 800 more annotated release tags along main,
# as a project tagging for twenty years has), two more local branches tracking origin's, a
# commit-graph file with changed-path filters, and a clean working tree whose index is newer than
# every file. Made once beside real_history.
real_clone() {
  local source made
  source="$(real_history "$1" "$2")"
  made="$source-clone"
  if [ ! -e "$made.complete" ]; then
    echo "making $made (a clone of $source)" >&2
    rm -rf "$made"
    git clone -q --no-local "$source" "$made" >&2
    # origin's topic branches go: a project's clone tracks a handful of long-lived branches.
    git -C "$made" for-each-ref --format='delete %(refname)' refs/remotes/origin/topic | git -C "$made" update-ref --stdin
    # One annotated tag every so many commits of main's first-parent line, 800 in all.
    git -C "$made" rev-list --first-parent --reverse main | awk -v every="$(( $(git -C "$made" rev-list --first-parent --count main) / 800 ))" '
      NR % every == 0 && n < 800 {
        n++; msg = "Release 0." n "\n"
        printf "tag v0.%d\nfrom %s\ntagger Ada Quill <ada@example.com> %d +0000\ndata %d\n%s\n", n, $1, 1500000000 + n * 86400, length(msg), msg
      }' | git -C "$made" fast-import --quiet
    for branch in next maint; do git -C "$made" branch -q --track "$branch" "origin/$branch" >&2; done
    git -C "$made" pack-refs --all
    git -C "$made" commit-graph write --reachable --changed-paths >&2
    sleep 1.1
    git -C "$made" update-index -q --refresh
    touch "$made.complete"
  fi
  echo "$made"
}

# history_bench_args ROOT [build-folder] [repository] [pairs]: what the benchmarks of one history
# take. Sets build (default ROOT/build), invoke (its quillmoor-invoke, which must be built), repo
# (absolute; default the real_history above) and pairs (default 10).
history_bench_args() {
  local root="$1"
  build="$(cd "${2:-${QM_BUILD_DIR:-$root/build}}" && pwd)"
  repo="${3:-}"
  pairs="${4:-10}"
  invoke="$build/bin/quillmoor-invoke"
  [ -x "$invoke" ] || { echo "no program at $invoke: build quillmoor-invoke first" >&2; exit 1; }
  [ -n "$repo" ] || repo="$(real_history "$root" "$build")"
  repo="$(cd "$repo" && pwd)"
}

# ms_of COMMAND...: runs the command (its output dropped) and prints its wall time in milliseconds.
ms_of() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}

# pair_line NAME WIDTH OURS GIT: the line of one pair of timings, each file one milliseconds figure
# a line: min and median of ours and of git's, and their ratios.
pair_line() {
  local omin omed gmin gmed
  stat() { sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%s %s", v[1], v[int((NR + 1) / 2)] }'; }
  read -r omin omed <<<"$(stat "$3")"
  read -r gmin gmed <<<"$(stat "$4")"
  awk -v n="$1" -v w="$2" -v a="$omin" -v b="$omed" -v c="$gmin" -v d="$gmed" 'BEGIN {
    printf "%-*s ours %6d / %6d ms   git %6d / %6d ms   ratio %5.2f / %5.2f (min / median)\n",
      w, n, a, b, c, d, (c > 0 ? a / c : 0), (d > 0 ? b / d : 0) }'
}
