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
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 1200
