#!/usr/bin/env bash
# Builds the front end and the program into build/ (programs in build/bin/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

if [ -f "$root/frontend/package.json" ]; then
  echo "build: front end"
  (cd "$root/frontend" && npm run --silent build)
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
ccache --max-size=10G >/dev/null 2>&1 || true
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)"
