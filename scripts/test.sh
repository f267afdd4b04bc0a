#!/usr/bin/env bash
# Builds the installer with its tests and runs every test.
#   scripts/test.sh             the normal build
#   scripts/test.sh --sanitize  built with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/ensure-packages.sh" --test

build="$root/build/test"
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${1:-}" == "--sanitize" ]]; then
  build="$root/build/sanitize"
  options=(-DCMAKE_BUILD_TYPE=Debug -DZUZ_SANITIZE=ON)
fi
[[ -n "${CI:-}" ]] && options+=(-DZUZ_WERROR=ON)

cmake -S "$root" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
