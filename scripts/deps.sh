#!/usr/bin/env bash
# Installs the Debian packages the build needs. Idempotent and quiet.
#   scripts/deps.sh play   what the player and the demo work need (scripts/run.sh)
#   scripts/deps.sh        that, and what the tests, benchmarks and fuzz targets need as well
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libimgui-dev fonts-ipafont-gothic
  libfreetype-dev libfontconfig-dev fonts-ipafont-mincho
  libfluidsynth-dev timgm6mb-soundfont
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev
  glslang-dev glslang-tools libspirv-cross-c-shared-dev
)
testing=0
[ "${1:-all}" != play ] && testing=1
if [ $testing = 1 ]; then
  # xfonts-base: SDL's X11 message box draws with the X server's core fonts (the box tests under Xvfb).
  # libassimp-dev, libirrlicht-dev: other X readers, the baselines of bench_x_load.
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev afl++ locales xvfb xauth xfonts-base
    libassimp-dev libirrlicht-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# A locale whose decimal point is a comma, for the test that text numbers are read the same in it.
if [ $testing = 1 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
fi
