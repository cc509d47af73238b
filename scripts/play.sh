#!/usr/bin/env bash
# Builds the game and plays the default scene: in a window where there is a display, headless with a
# printed summary otherwise. Extra arguments go to `tankgame play` (a scene name, --seconds, --seed...).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithAsserts >/dev/null
cmake --build build --target tankgame
exec ./build/tankgame play "$@"
