# Sourced by scripts/run and scripts/test: how many compile jobs this machine can carry, and a
# build that tries once more with fewer jobs when the first try fails (a compiler killed for
# memory leaves no message; a real compile error fails the second try too).

# One job per core, but no more than one per 1.5 GB of the memory this process may use: the
# smaller of the machine's available memory and its control group's limit. (Most compilations
# here take well under 1 GB; a compiler killed for memory is retried with fewer jobs below.)
zavro_jobs() {
  local kb limit cores jobs
  kb=$(awk '/MemAvailable/ {print $2}' /proc/meminfo)
  if [ -r /sys/fs/cgroup/memory.max ]; then
    limit=$(cat /sys/fs/cgroup/memory.max)
    if [ "$limit" != max ] && (( limit / 1024 < kb )); then kb=$(( limit / 1024 )); fi
  fi
  cores=$(nproc)
  jobs=$(( kb / 1572864 ))
  (( jobs < cores )) || jobs=$cores
  (( jobs > 0 )) || jobs=1
  echo "$jobs"
}

# zavro_build PRESET [cmake --build arguments...]
zavro_build() {
  local preset="$1"; shift
  local jobs
  jobs=$(zavro_jobs)
  if ! cmake --build --preset "$preset" -j "$jobs" "$@"; then
    echo "build: $preset failed with $jobs jobs; trying once more with 2" >&2
    cmake --build --preset "$preset" -j 2 "$@"
  fi
}
