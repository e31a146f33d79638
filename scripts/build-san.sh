#!/usr/bin/env bash
# Configures and builds the sanitizer build into build-san/ (clang; ASan, UBSan
# with float-cast-overflow, LSan; the fuzzers of fuzz/). Reused when it exists.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPRINTARA_SANITIZE=ON >/dev/null
cmake --build build-san -j"$(nproc)"
