#!/usr/bin/env bash
# Builds genzov and runs every test twice: in a build with warnings as errors, and
# in one with AddressSanitizer and UndefinedBehaviorSanitizer, and the unit tests once
# more under ThreadSanitizer. Then cross-builds the
# Windows program with MinGW-w64 and runs its tests under Wine. Also checks layout,
# the manual pages, the Debian package and the Windows zip (with a project built
# against its CMake package); in CI (CI=true) it installs the Debian package with
# apt-get, runs /usr/bin/genzov, removes and purges it again.
# Last it runs every fuzz target (clang, libFuzzer) over its corpus and for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

echo "== layout (clang-format)"
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror

echo "== build and test: warnings as errors"
cmake -S . -B build/test -DGENZOV_WERROR=ON -DGENZOV_TESTS=ON >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test -j"$jobs" --output-on-failure

echo "== manual pages (mandoc -T lint, failing on a warning)"
mandoc -T lint -W warning build/test/man/*.1

echo "== Debian package (cpack -G DEB, lintian)"
# Debian links zlib and libmd as the shared libraries of their own packages.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DGENZOV_STATIC_RUNTIME=OFF -DGENZOV_TESTS=OFF >/dev/null
cmake --build build/package -j"$jobs" >/dev/null
rm -f build/package/genzov_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(echo "$PWD"/build/package/genzov_*.deb)
echo "$deb"
lintian --fail-on error,warning "$deb"
(cd tests/install && GENZOV_DEB="$deb" python3 -m unittest test_version.OneVersion.test_debian_package)
if [ "${CI:-}" = true ]; then
  bash scripts/check-deb-install.sh "$deb"
else
  echo "(installing the package into the system runs in CI only: CI=true)"
fi

echo "== build and test: AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DGENZOV_WERROR=ON -DGENZOV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DGENZOV_TESTS=ON >/dev/null
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize -j"$jobs" --output-on-failure

echo "== unit tests under ThreadSanitizer (the output stage writes on a second thread)"
cmake -S . -B build/tsan -DGENZOV_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGENZOV_TESTS=ON >/dev/null
cmake --build build/tsan -j"$jobs" --target genzov_unit_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build/tsan/tests/genzov_unit_tests --gtest_brief=1

echo "== Windows build (MinGW-w64, warnings as errors) and its tests under Wine"
windows_start=$(date +%s)
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DGENZOV_WERROR=ON -DGENZOV_TESTS=ON \
  -DGENZOV_POSIX_PROGRAM="$PWD/build/test/genzov" >/dev/null
cmake --build build/windows -j"$jobs"
ctest --test-dir build/windows -j"$jobs" --output-on-failure
echo "Windows build and tests: $(($(date +%s) - windows_start)) s"

echo "== Windows zip (cpack -G ZIP)"
rm -f build/windows/genzov-*-win64.zip
(cd build/windows && cpack -G ZIP >/dev/null)
zip=$(echo "$PWD"/build/windows/genzov-*-win64.zip)
echo "$zip"
# Also configures tests/consumer with the MinGW-w64 toolchain against the unpacked
# zip's CMake package and builds its container with genzov.exe under Wine.
(cd tests/install && GENZOV_ZIP="$zip" GENZOV_PROGRAMS=genzov,zovdump,zovlint \
  python3 -m unittest test_windows_zip test_version.OneVersion.test_windows_zip)

echo "== fuzz targets: each over its corpus, then ${FUZZ_SECONDS:-10} seconds of fuzzing"
FUZZ_BUILD=build/fuzz-test bash fuzz/run.sh -t "${FUZZ_SECONDS:-10}" -j "$jobs"
