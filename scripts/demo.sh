#!/usr/bin/env bash
# The main job on the embedded default: a sample SQLite registry, every report written as PDF.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
out=${1:-demo-out}
build/bin/printara demo --out "$out"
