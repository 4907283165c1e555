#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bash "$src/scripts/deps.sh"
bash "$src/scripts/build.sh"
cd "$src/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300
