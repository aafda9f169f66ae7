#!/usr/bin/env bash
# Runs the add-on benchmarks from a build folder (builds nothing; needs python3, sha256sum and
# unzip; python3-cryptography, grep and git for the last): the records' reads, the host's
# start-up, package validation and runnable check, then signed catalogs, the scan and the
# workspace read; start-up with a long catalog history and the fleet read; and the database
# workbench's query against psql on a PostgreSQL server of its own.
#   bench/addons/run.sh [build-folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${QM_BUILD_DIR:-$root/build}}"
binary="$build/bench/qm_addons_bench"
if [ ! -x "$binary" ]; then
  echo "no benchmark binary at $binary: build the target qm_addons_bench first" >&2
  exit 1
fi
"$binary" "${@:2}"
host="$build/bench/qm_addons_host_bench"
if [ ! -x "$host" ]; then
  echo "no benchmark binary at $host: build the target qm_addons_host_bench first" >&2
  exit 1
fi
"$host" "${@:2}"
signed="$build/bench/qm_addons_signed_bench"
if [ ! -x "$signed" ]; then
  echo "no benchmark binary at $signed: build the target qm_addons_signed_bench first" >&2
  exit 1
fi
"$signed" "${@:2}"
floor="$build/bench/qm_addons_floor_bench"
if [ ! -x "$floor" ]; then
  echo "no benchmark binary at $floor: build the target qm_addons_floor_bench first" >&2
  exit 1
fi
"$floor" "${@:2}"
database="$build/bench/qm_addons_database_bench"
if [ ! -x "$database" ]; then
  echo "no benchmark binary at $database: build the target qm_addons_database_bench first" >&2
  exit 1
fi
# The query's password lives in a private keyring for the run, reached through the keyring
# helper the build makes.
PATH="$build/bin:$PATH" exec "$root/tests/support/with_keyring.sh" "$database" "${@:2}"
