#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program in its data folder ~/Larkdex.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bash "$src/scripts/deps.sh"
bash "$src/scripts/build.sh"
mkdir -p "$HOME/Larkdex"
cd "$HOME/Larkdex"
exec "$src/build/larkdex"
