#!/usr/bin/env bash
# Installs every Debian package the project needs on a fresh Debian 12 machine.
# Later work adds names to the lists below; nothing else should install packages.
set -euo pipefail

BUILD_TOOLS=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format python3)
LIBRARIES=(
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev libqt5svg5-dev
  qtbase5-private-dev nlohmann-json3-dev libsimdjson-dev libopus-dev libopenal-dev libogg-dev zlib1g-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
  qt5-image-formats-plugins  # photos in WebP and the other formats beyond the toolkit's own
  qtmultimedia5-dev libqt5multimedia5-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
)
TEST_TOOLS=(opus-tools vorbis-tools espeak-ng sox xvfb xauth x11-utils procps util-linux fonts-dejavu-core fonts-noto-color-emoji fonts-noto-cjk gstreamer1.0-tools)

need=()
for p in "${BUILD_TOOLS[@]}" "${LIBRARIES[@]}" "${TEST_TOOLS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
