#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-networkauth-dev qt6-image-formats-plugins
      libgl-dev libsqlite3-dev libicu-dev libzip-dev zlib1g-dev libssl-dev fonts-dejavu-core fonts-wqy-microhei xvfb xauth poppler-utils sqlite3 tzdata)
if [ "${1:-}" = "--bench" ]; then pkgs+=(libbenchmark-dev); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
