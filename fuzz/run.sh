#!/usr/bin/env bash
# Builds the fuzz targets with clang (build/fuzz) and runs them.
#
#   fuzz/run.sh [-t SECONDS] [-n RUNS] [-j JOBS] [TARGET...]
#
# Each target starts from its seed corpus in fuzz/corpus/TARGET and the inputs that
# once failed, fuzz/regression/TARGET, and grows a working corpus in
# $FUZZ_BUILD/work/TARGET (the seeds are never written); it stops after SECONDS
# (default 60) or RUNS executions (default unlimited), whichever comes first. JOBS
# targets run at a time (default 2). The build folder FUZZ_BUILD defaults to
# build/fuzz; logs go to its logs/, failing inputs to its artifacts/TARGET; the
# script fails when any target found one.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
runs=-1
jobs=2
while getopts "t:n:j:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    n) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: fuzz/run.sh [-t SECONDS] [-n RUNS] [-j JOBS] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(container properties catalog resource_image string_load format lint)
fi

build=${FUZZ_BUILD:-build/fuzz}
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DGENZOV_FUZZ=ON -DGENZOV_TESTS=OFF -DGENZOV_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
mkdir -p "$build/logs"

run_one() {
  local target=$1 work=$build/work/$1 artifacts=$build/artifacts/$1
  mkdir -p "$work" "$artifacts"
  echo "fuzz_$target: up to ${seconds}s, log $build/logs/$target.log"
  # Standard output is silenced inside the targets that print messages.
  local seeds=("fuzz/corpus/$target")
  # The container reader's memory follows the file, never a declared length or what
  # the stream inflates to (its seeds inflate a thousandfold): no allocation may pass
  # a few MiB, the process a small size.
  local limits=(-rss_limit_mb=2048)
  [ "$target" = container ] && limits=(-rss_limit_mb=512 -malloc_limit_mb=4)
  [ -d "fuzz/regression/$target" ] && seeds+=("fuzz/regression/$target")
  if nice "$build/fuzz/fuzz_$target" "$work" "${seeds[@]}" -max_total_time="$seconds" -runs="$runs" \
      -timeout=25 "${limits[@]}" -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      >"$build/logs/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$build/logs/$target.log" | tr '\n' ' ' | sed "s/^/fuzz_$target: /"
    echo
  else
    echo "fuzz_$target: FAILED, see $build/logs/$target.log and $artifacts" >&2
    return 1
  fi
}
export -f run_one
export build seconds runs

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
