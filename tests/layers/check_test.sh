#!/usr/bin/env bash
# Runs the layer check on the fixture tree beside this script: it must fail and report exactly
# the upward includes (quoted and in angle brackets) and the forbidden headers of expected.txt.
# Usage: check_test.sh CHECK_LAYERS_SH FIXTURE_DIR
set -uo pipefail
check=$1
dir=$2
out=$(bash "$check" "$dir/src")
rc=$?
if [ $rc -ne 1 ]; then
  echo "the check exited with $rc, expected 1"
  exit 1
fi
if ! diff <(printf '%s\n' "$out") "$dir/expected.txt"; then
  echo "the check's report differs from expected.txt (< report, > expected)"
  exit 1
fi
