#!/usr/bin/env bash
# Installs what is needed, builds, runs the planner tests under AddressSanitizer (they rebuild
# the planner from inside its own events) and the LAN link's (hostile input, threads), then
# runs every test.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bash "$src/scripts/deps.sh"

asan_tests=(tst_dayplanner)
[ -f "$src/tests/tst_schedulepage.cpp" ] && asan_tests+=(tst_schedulepage)
[ -f "$src/tests/tst_lantransport.cpp" ] && asan_tests+=(tst_lantransport)
cmake -S "$src" -B "$src/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLARKDEX_ASAN=ON > /dev/null
cmake --build "$src/build-asan" --parallel "${LARKDEX_JOBS:-$(nproc)}" --target "${asan_tests[@]}"
regex="^($(IFS='|'; echo "${asan_tests[*]}"))\$"
(cd "$src/build-asan" &&
 ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -R "$regex")

bash "$src/scripts/build.sh"
cd "$src/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "${LARKDEX_JOBS:-$(nproc)}" --timeout 300
