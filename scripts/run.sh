#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program in its data folder ~/Larkdex.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bash "$src/scripts/deps.sh"
bash "$src/scripts/build.sh"
mkdir -p "$HOME/Larkdex/Styles"
# The style files that are missing there; a file already there is never replaced.
for f in "$src/build/Styles/"*.Style; do
  d="$HOME/Larkdex/Styles/$(basename "$f")"
  [ -e "$d" ] || [ -L "$d" ] || cp -- "$f" "$d"
done
cd "$HOME/Larkdex"
exec "$src/build/larkdex"
