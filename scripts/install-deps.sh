#!/usr/bin/env bash
# Installs what genzov needs on Debian 12 (as root, or through sudo): with --build,
# only what building the programs takes; without it, also what every test takes.
# Does nothing when everything is already there.
set -euo pipefail

packages=(g++ make cmake zlib1g-dev libmd-dev)
if [ "${1:-}" != "--build" ]; then
  packages+=(libgtest-dev googletest python3 binutils clang-format locales)
  # The Windows program: cross compiler, its zlib, and Wine to run its tests.
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64)
  # Manual pages and the packages: lint, dependencies from the binaries, checks.
  packages+=(mandoc dpkg-dev file lintian)
  packages+=(libcap2-bin)  # setcap: the string-table load keeps file capabilities
  packages+=(clang libclang-rt-14-dev)  # the fuzz targets
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

run_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
echo "Installing: ${missing[*]}"
run_as_root apt-get update -qq
run_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
