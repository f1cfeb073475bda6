#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Quiet and quick when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libbullet-dev libsdl2-dev libepoxy-dev libglm-dev libstb-dev
  fonts-dejavu-core fonts-droid-fallback
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libsqlite3-dev libspdlog-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libgl1-mesa-dri libegl1 libgles2 xvfb xauth
  ca-certificates openssl tzdata python3 python3-matplotlib python3-numpy
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    here="$(cd "$(dirname "$0")" && pwd)"
    {
      echo "error: installing needs root, and sudo is not installed. Missing: ${missing[*]}"
      echo "Either run the install once as root, then this command again:"
      echo "  su -c '$here/deps.sh'"
      echo "or give yourself sudo rights (as root), log out and in again, then run this command again:"
      echo "  su -c 'apt-get install -y sudo && usermod -aG sudo $(id -un)'"
    } >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
