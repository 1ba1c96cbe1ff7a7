#!/usr/bin/env bash
# Installs what is missing, builds the x86-64 deliverable and computes an
# example boundary: N = 250 items, limit 2.8 %, odds 5 %.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset x86-64 >/dev/null
cmake --build --preset x86-64 -j "$(nproc)"
./build/x86-64/cli/ornivel 250 2.8 5
