#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those that are missing.
# With --fuzz also clang and its runtime libraries (libFuzzer and the sanitizers), for scripts/fuzz.sh.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libbullet-dev librecast-dev libglfw3-dev libopenal-dev libimgui-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libegl-dev libgl-dev libegl1-mesa-dev libgl1-mesa-dri libopenal1
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
