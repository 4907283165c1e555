#!/usr/bin/env bash
# Installs what is needed, builds, runs the planner tests (they rebuild the planner from inside
# its own events), the table-engine tests (files from outside, damaged files, the fuzz
# regression inputs), the LAN link's (hostile input, threads) and the LAN share tests (the receive
# and merge path) under AddressSanitizer and UndefinedBehaviorSanitizer, then runs every test.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bash "$src/scripts/deps.sh"

asan_tests=(tst_dayplanner)
for t in tst_schedulepage tst_tablefile tst_clienttable tst_hostilefiles tst_installsettings tst_fuzzregress tst_lantransport tst_lanshare; do
  [ -f "$src/tests/$t.cpp" ] && asan_tests+=("$t")
done
cmake -S "$src" -B "$src/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLARKDEX_ASAN=ON > /dev/null
cmake --build "$src/build-asan" --parallel "${LARKDEX_JOBS:-$(nproc)}" --target "${asan_tests[@]}"
regex="^($(IFS='|'; echo "${asan_tests[*]}"))\$"
(cd "$src/build-asan" &&
 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 QT_QPA_PLATFORM=offscreen \
   ctest --output-on-failure --timeout 300 --parallel "${LARKDEX_JOBS:-$(nproc)}" -R "$regex")

bash "$src/scripts/build.sh"
cd "$src/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "${LARKDEX_JOBS:-$(nproc)}" --timeout 300
