#!/usr/bin/env bash
# Builds everything and runs every test (unit, component and end-to-end under Xvfb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"

if [ -f "$root/frontend/package.json" ] && grep -q '"test"' "$root/frontend/package.json"; then
  echo "test: front end"
  (cd "$root/frontend" && npm run --silent test)
fi

cd "$root/build"
ctest --output-on-failure -j "$(nproc)" "$@"
