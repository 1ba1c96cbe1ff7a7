#!/usr/bin/env bash
# Installs what is missing, then builds every deliverable and runs every test,
# one CMake workflow preset (configure, build, test) each:
#   x86-64, ia32             the two deliverables, every test
#   debug-asan,              the same under AddressSanitizer and
#   ia32-debug-asan          UndefinedBehaviorSanitizer (Octave and valgrind,
#                            which cannot run sanitized code, skip themselves)
#   tsan                     the reliability tests under ThreadSanitizer
#   fuzz                     a bounded libFuzzer run of each fuzz target
#                            (ORNIVEL_FUZZ_SECONDS each, default 60)
# ORNIVEL_PRESETS="x86-64 ia32" runs only the presets named; one of them by
# hand is `cmake --workflow --preset x86-64`.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== dependencies"
./scripts/install-deps.sh

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
export ORNIVEL_FUZZ_SECONDS=${ORNIVEL_FUZZ_SECONDS:-60}
read -r -a presets <<<"${ORNIVEL_PRESETS:-x86-64 ia32 debug-asan ia32-debug-asan tsan fuzz}"
status=0
failed=()
summary=()
for preset in "${presets[@]}"; do
  echo "== ${preset}: configure, build and test"
  start=${SECONDS}
  if ! cmake --workflow --preset "${preset}"; then
    status=1
    failed+=("${preset}")
  fi
  how=""
  if [ -f "build/${preset}/programs-run.txt" ]; then how=" ($(cat "build/${preset}/programs-run.txt"))"; fi
  echo "== ${preset}: $((SECONDS - start)) s${how}"
  summary+=("${preset}: $((SECONDS - start)) s${how}")
done
echo "== summary"
printf '   %s\n' "${summary[@]}"

if [ "${status}" -ne 0 ]; then echo "== failed: ${failed[*]}"; fi
exit "${status}"
