#!/usr/bin/env bash
# The whole test suite on a fresh machine: install, build, run; then the same
# suite again, built with clang under AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer (build-san/), where the fuzzers also replay their corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
bash scripts/build-san.sh
(
  source scripts/sanitizers.env
  ctest --test-dir build-san --output-on-failure -j"$(nproc)" --timeout 600
)
