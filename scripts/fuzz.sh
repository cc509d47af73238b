#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) in build-fuzz/
# and runs each for SECONDS (default 60):
#   fuzz_scene         scene and template files, with every module and a copy of content/
#   fuzz_input_script  input scripts
#   fuzz_settings      content/input.json and content/scenes.json
# An input runs for at most 120 s (a load near the object limit takes seconds in this build) and the
# process may use 2.5 GB. The corpus of each grows in build-fuzz/corpus/<target>, seeded from content/ and tests/data/ (the
# inputs that once crashed the loader among them). A crash, leak or timeout is saved as
# build-fuzz/artifacts/<target>-... and fails the script; replay one with
# `build-fuzz/fuzz/fuzz_<target> FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
./scripts/install-deps.sh --fuzz
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithAsserts -DCMAKE_CXX_COMPILER=clang++ -DTG_FUZZ=ON \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
targets=(scene input_script settings)
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

# Seeds that are too large or too odd to keep in the repository are made here.
seeds=build-fuzz/seeds
mkdir -p "$seeds" build-fuzz/artifacts
python3 - "$seeds" <<'PY'
import sys, os
d = sys.argv[1]
deep = '{"objects": [' + '{"name": "N", "children": [' * 1999 + '{"name": "N"}' + ']}' * 1999 + ']}'
open(os.path.join(d, 'deep_2000.json'), 'w').write(deep)
open(os.path.join(d, 'big_exponents.json'), 'w').write('{"objects": [{"name": "A", "position": [2e972, 3E800, 0]}]}')
PY

declare -A sources=(
  [scene]="content/scenes content/vehicles tests/data/bad tests/data/content $seeds"
  [input_script]="content/scripts tests/data/ui_click_input.txt"
  [settings]="content/input.json content/scenes.json tests/data/content/scenes.json"
)
status=0
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  # Files are read as seeds through a folder of their own.
  seed_dir="build-fuzz/seeds_$t"
  rm -rf "$seed_dir" && mkdir -p "$seed_dir"
  for s in ${sources[$t]}; do
    if [ -d "$s" ]; then find "$s" -type f -exec cp -t "$seed_dir" --backup=numbered {} +; else cp --backup=numbered "$s" "$seed_dir"; fi
  done
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=(-dict="tests/fuzz/$t.dict")
  echo "== fuzz_$t for ${seconds} s"
  if ! ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" "build-fuzz/fuzz/fuzz_$t" \
      -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2560 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$t-" "${dict[@]}" "$corpus" "$seed_dir" 2>"build-fuzz/fuzz_$t.log"; then
    echo "fuzz_$t found a problem:"; tail -40 "build-fuzz/fuzz_$t.log"; status=1
  fi
  grep -E "^stat::(number_of_executed_units|peak_rss_mb)|cov: " "build-fuzz/fuzz_$t.log" | tail -3
done
exit $status
