#!/usr/bin/env bash
# Builds the installer with its tests and runs every test. On success it
# prints the test summary; on failure the build's or the failing tests'
# output.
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

echo "zuz-install: building in ${build#"$root"/} ..." >&2
if ! log=$( { cmake -S "$root" -B "$build" "${options[@]}" && cmake --build "$build" -j"$(nproc)"; } 2>&1); then
  printf '%s\n' "$log" >&2
  echo "zuz-install: the build failed" >&2
  exit 1
fi

echo "zuz-install: running the tests ..." >&2
if ctest --test-dir "$build" --output-on-failure -j"$(nproc)" >"$build/test-output.log" 2>&1; then
  sed -n '/tests passed/,$p' "$build/test-output.log"
else
  # Everything but the lines of the tests that passed.
  grep -Ev '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed )' "$build/test-output.log" >&2 || true
  exit 1
fi
