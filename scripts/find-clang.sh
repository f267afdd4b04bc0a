#!/usr/bin/env bash
# Prints the path of an installed clang++ that can build the fuzz targets,
# that is link a libFuzzer target with the sanitizers: clang++ itself if it
# can, else the newest clang++-N that can. Fails, printing nothing, when
# none can.
set -euo pipefail
candidates=()
command -v clang++ >/dev/null 2>&1 && candidates+=(clang++)
mapfile -t -O ${#candidates[@]} candidates < <(compgen -c clang++- | grep -E '^clang\+\+-[0-9]+$' | sort -u | sort -t- -k2 -rn)
[[ ${#candidates[@]} -gt 0 ]] || exit 1

probe=$(mktemp -d "${TMPDIR:-/tmp}/zuz-find-clang.XXXXXX")
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
for cxx in "${candidates[@]}"; do
  if "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
    command -v "$cxx"
    exit 0
  fi
done
exit 1
