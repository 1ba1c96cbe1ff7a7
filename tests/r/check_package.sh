#!/bin/sh
# Runs R CMD check on the package tarball, offline and without the PDF
# manual, and fails on any ERROR or WARNING (notes are allowed).
#   check_package.sh R TARBALL WORK_DIR
set -eu
r=$1
tarball=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

export _R_CHECK_FORCE_SUGGESTS_=false
export _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false
export _R_CHECK_SYSTEM_CLOCK_=false
export _R_CHECK_CRAN_INCOMING_REMOTE_=false
export R_LIBS_USER="$work/no-user-library"

status=0
"$r" CMD check --no-manual --no-build-vignettes "$tarball" || status=$?
log=ornivel.Rcheck/00check.log
if [ ! -f "$log" ]; then
  echo "R CMD check left no log"
  exit 1
fi
if [ "$status" -ne 0 ] || grep -E '(ERROR|WARNING)$' "$log" >/dev/null; then
  echo "R CMD check found errors or warnings:"
  grep -E -A 20 '(ERROR|WARNING)$' "$log" || true
  cat ornivel.Rcheck/tests/testthat.Rout.fail 2>/dev/null || true
  exit 1
fi
echo "R CMD check: no errors, no warnings"
