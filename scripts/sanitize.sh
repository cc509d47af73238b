#!/usr/bin/env bash
# Builds the Sanitize build type (address and undefined-behaviour sanitizers) in build-asan/ and runs
# every test there. An undefined-behaviour report stops the program, so it fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Warnings are held to errors in the optimised build; with the sanitizers GCC warns falsely inside the
# standard library (<regex> at -O1), so this build keeps them as warnings.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DTG_WERROR=OFF
cmake --build build-asan
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# The leak checker stops every thread of the process at exit to scan it, and now and then crashes
# itself as it ends: on one of the software renderer's rasteriser threads (so the rasteriser runs on
# the drawing thread here), or, for a test that loads and unloads the GL driver, on the driver's
# dynamic thread-local block it still lists after the unload (its bounds read as nonsense). A test
# whose runs end in the checker's own crash (its report says "LeakSanitizer has encountered a fatal
# error") and in no finding is run once more with the address and undefined-behaviour checks and
# without the leak scan; any other failure fails the script.
export LP_NUM_THREADS=0
if ! ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 1200 --repeat until-pass:2; then
  if ! crashed=$(python3 scripts/leak_checker_crashes.py build-asan); then
    echo "sanitizer tests failed" >&2
    exit 1
  fi
  pattern="^($(printf '%s\n' "$crashed" | sed 's/[.[\*^$()+?{|]/\\&/g' | paste -sd'|'))\$"
  echo "the leak checker crashed at the end of: $(echo "$crashed" | paste -sd' '); run again without the leak scan"
  ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
    ctest --test-dir build-asan --output-on-failure --timeout 1200 -R "$pattern"
fi
