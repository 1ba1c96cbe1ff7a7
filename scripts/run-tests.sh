#!/usr/bin/env bash
# Installs what is missing, builds every deliverable and runs every test:
#   x86-64, ia32             the two deliverables, every test
#   debug-asan,              the same under AddressSanitizer and
#   ia32-debug-asan          UndefinedBehaviorSanitizer (Octave and valgrind,
#                            which cannot run sanitized code, skip themselves)
#   tsan                     the reliability tests under ThreadSanitizer
#   fuzz                     a bounded libFuzzer run of each fuzz target
#                            (ORNIVEL_FUZZ_SECONDS each, default 60)
# ORNIVEL_PRESETS="x86-64 ia32" runs only the presets named.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
read -r -a presets <<<"${ORNIVEL_PRESETS:-x86-64 ia32 debug-asan ia32-debug-asan tsan fuzz}"
fuzz_seconds=${ORNIVEL_FUZZ_SECONDS:-60}
for preset in "${presets[@]}"; do
  echo "== ${preset}: configure and build"
  extra=()
  if [ "${preset}" = fuzz ]; then extra=(-DORNIVEL_FUZZ_SECONDS="${fuzz_seconds}"); fi
  cmake --preset "${preset}" "${extra[@]}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
done
status=0
for preset in "${presets[@]}"; do
  echo "== ${preset}: tests"
  start=${SECONDS}
  ctest --preset "${preset}" -j "${jobs}" || status=1
  echo "== ${preset}: $((SECONDS - start)) s"
done
exit "${status}"
