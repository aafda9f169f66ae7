#!/usr/bin/env bash
# Builds the front end and the program into build/ (programs in build/bin/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
ccache --max-size=10G >/dev/null 2>&1 || true
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The command registry first: it writes the front end's list of command names.
cmake --build "$root/build" --target qm_command_registry >/dev/null

# The front end only when its sources, settings or lock changed since the last build of dist/.
if [ -f "$root/frontend/package.json" ]; then
  stamp="$root/build/frontend-sources.sha256"
  want="$(cd "$root/frontend" && find src public index.html package.json package-lock.json vite.config.ts \
            tsconfig.json -type f -print0 2>/dev/null | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)"
  if [ ! -f "$root/frontend/dist/index.html" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    echo "build: front end"
    (cd "$root/frontend" && npm run --silent build)
    echo "$want" > "$stamp"
  else
    echo "build: front end unchanged"
  fi
fi

# QM_JOBS limits the parallel compilers (on a machine shared with other builds).
cmake --build "$root/build" -j "${QM_JOBS:-$(nproc)}"
