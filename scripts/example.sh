#!/usr/bin/env bash
# Builds genzov and zovdump in build/example (a folder of its own, so the cache of
# a build by hand in build/ is left alone) and runs genzov on the example source:
# the listing goes to the terminal, the container to build/example/game.zov.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --build
cmake -S . -B build/example -DCMAKE_BUILD_TYPE=Release -DGENZOV_TESTS=OFF >/dev/null
cmake --build build/example -j"$(nproc)" --target genzov zovdump
./build/example/genzov -obuild/example/game.zov examples/game.properties
echo "Wrote build/example/game.zov ($(stat -c %s build/example/game.zov) bytes)"
./build/example/zovdump --check build/example/game.zov
