#!/usr/bin/env bash
# Builds zuz-install in the fuzz configuration (the installed clang, the
# sanitizers and libFuzzer's coverage) and checks that the program runs:
# an instrumented build links dynamically, whatever ZUZ_STATIC says.
#   instrumented_build_test.sh SOURCE_DIR BUILD_DIR
# Skipped (77) when no installed clang can link a libFuzzer target.
set -euo pipefail
source_dir=${1:?usage: instrumented_build_test.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: instrumented_build_test.sh SOURCE_DIR BUILD_DIR}

if ! cxx=$("$source_dir/scripts/find-clang.sh"); then
  echo "SKIPPED: no installed clang++ can link a libFuzzer target"
  exit 77
fi
log=$build.log
if ! { cmake -S "$source_dir" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DZUZ_FUZZ=ON -DZUZ_STATIC=ON -DZUZ_TESTS=OFF &&
       cmake --build "$build" --target zuz-install -j4; } >"$log" 2>&1; then
  cat "$log"
  echo "FAIL: the fuzz configuration did not build" >&2
  exit 1
fi
program=$build/src/frontend/zuz-install
if ! version=$("$program" --version); then
  echo "FAIL: zuz-install --version of the fuzz configuration failed" >&2
  exit 1
fi
[[ $version == "zuz-install "* ]] || { echo "FAIL: zuz-install --version printed: $version" >&2; exit 1; }
if readelf -d "$program" | grep -q '(NEEDED).*\[libc\.so'; then
  echo "PASS: $version, linked dynamically"
else
  echo "FAIL: the fuzz configuration's zuz-install is not linked dynamically" >&2
  exit 1
fi
