#!/usr/bin/env bash
# Builds genzov and runs every test twice: in a build with warnings as errors, and
# in one with AddressSanitizer and UndefinedBehaviorSanitizer. Also checks layout,
# the manual pages and the Debian package; in CI (CI=true) it installs that
# package with apt-get, runs /usr/bin/genzov and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

echo "== layout (clang-format)"
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror

echo "== build and test: warnings as errors"
cmake -S . -B build/test -DGENZOV_WERROR=ON >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test -j"$jobs" --output-on-failure

echo "== manual pages (mandoc -T lint, failing on a warning)"
mandoc -T lint -W warning build/test/man/*.1

echo "== Debian package (cpack -G DEB, lintian)"
rm -f build/test/genzov_*.deb
(cd build/test && cpack -G DEB >/dev/null)
deb=$(echo "$PWD"/build/test/genzov_*.deb)
echo "$deb"
lintian --fail-on error,warning "$deb"
(cd tests/install && GENZOV_DEB="$deb" python3 -m unittest test_version.OneVersion.test_debian_package)
if [ "${CI:-}" = true ]; then
  bash scripts/check-deb-install.sh "$deb"
else
  echo "(installing the package into the system runs in CI only: CI=true)"
fi

echo "== build and test: AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DGENZOV_WERROR=ON -DGENZOV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize -j"$jobs" --output-on-failure
