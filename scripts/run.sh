#!/usr/bin/env bash
# Builds the installer and runs it; arguments go to zuz-install.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/ensure-packages.sh"
echo "zuz-install: building in build/release (the first build takes a minute) ..." >&2
if ! log=$( { cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DZUZ_TESTS=OFF &&
              cmake --build "$root/build/release" -j"$(nproc)"; } 2>&1); then
  printf '%s\n' "$log" >&2
  echo "zuz-install: the build failed" >&2
  exit 1
fi
exec "$root/build/release/src/frontend/zuz-install" "$@"
