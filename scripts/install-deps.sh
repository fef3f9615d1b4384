#!/usr/bin/env bash
# Installs what the build, tests and benchmarks need and is not yet on the machine.
# Debian/Ubuntu through apt-get, macOS through Homebrew. Safe to run repeatedly.
set -euo pipefail

debian_packages=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev
  libssl-dev openssl libplist-dev libboost-json1.81-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang llvm lld fd-find xvfb xauth xdotool x11-utils imagemagick adwaita-icon-theme python3 python3-pyte strace
  # The repository's layout is clang-format 14's (`make format`).
  clang-format-14
  # Lato stands in for "Avenir Next"; Symbola draws the symbols of the window's texts that DejaVu
  # lacks (the circled i of a tooltip).
  fonts-lato fonts-dejavu-core fonts-symbola
)
brew_formulae=(cmake qt openssl@3 libplist icu4c boost googletest google-benchmark llvm fd)

install_debian() {
  local missing=()
  for p in "${debian_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_macos() {
  command -v brew >/dev/null || { echo "Homebrew is required: https://brew.sh" >&2; exit 1; }
  local missing=()
  for f in "${brew_formulae[@]}"; do
    brew list --formula "$f" >/dev/null 2>&1 || missing+=("$f")
  done
  [ ${#missing[@]} -eq 0 ] || brew install "${missing[@]}"
}

case "$(uname -s)" in
  Linux) command -v apt-get >/dev/null && install_debian || { echo "Only apt-get based Linux is supported" >&2; exit 1; } ;;
  Darwin) install_macos ;;
  *) echo "Unsupported system: $(uname -s)" >&2; exit 1 ;;
esac
