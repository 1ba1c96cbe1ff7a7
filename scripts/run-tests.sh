#!/usr/bin/env bash
# Installs what is missing, builds every deliverable and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
presets=(x86-64 ia32)
for preset in "${presets[@]}"; do
  echo "== ${preset}: configure and build"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
done
status=0
for preset in "${presets[@]}"; do
  echo "== ${preset}: tests"
  ctest --preset "${preset}" -j "${jobs}" || status=1
done
exit "${status}"
