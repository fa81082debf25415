#!/usr/bin/env bash
# A longer run of the churn test: thousands of files checked by several workers while another
# process deletes them, puts folders, named pipes and links in their place, cuts, grows and
# locks them. Each round prints what the other process did and how long the check took; the
# test's own checks (no crash, no hang, no row lost or doubled, statuses possible, summary
# equal to the rows, exit code by the rules) fail the script.
# Usage: bench/churn/soak.sh [BUILD_DIR] [FILES] [ROUNDS]
#   BUILD_DIR  build-test (ASan and UBSan, the default) or build-tsan (ThreadSanitizer)
set -euo pipefail
build=${1:-build-test}
files=${2:-20000}
rounds=${3:-10}
tests="$build/tests/cli/cli_tests"
[[ -x "$tests" ]] || { echo "soak: no $tests; build it first (make test, or make tsan-test)" >&2; exit 2; }
echo "soak: $rounds rounds over $files files with $build" >&2
start=$(date +%s)
KESTRIX_CHURN_FILES=$files KESTRIX_CHURN_ROUNDS=$rounds "$tests" --gtest_filter='Churn.*' --gtest_brief=1
echo "soak: clean after $(( $(date +%s) - start )) s" >&2
