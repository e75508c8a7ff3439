#!/usr/bin/env bash
# Installs what the player needs, builds it, and plays or tests it.
#   ./build.sh play [game]   install, build, start the player on the demo game or the one named
#   ./build.sh test          install, build twice (plain and sanitized), run every test; warnings are errors
#   ./build.sh build         install and build the plain build only
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake g++ make pkg-config
  libsdl1.2-dev libsdl-mixer1.2-dev liblzo2-dev libucl-dev libvorbisidec-dev libmikmod-dev libvorbis-dev
  libgtest-dev libgmock-dev xvfb xauth xdotool clang libclang-rt-14-dev lld libgl1-mesa-dri libgl-dev python3)
JOBS=$(nproc)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Set by `test`: every build it makes treats warnings as errors.
WERROR=OFF

# The builds are the presets of CMakePresets.json: a configure preset, the
# build preset and (for the tested builds) the test preset of one name.
build() {
  local preset=$1
  cmake --preset "$preset" -DVEK_WERROR="$WERROR" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
}

run_tests() {
  local preset=$1
  # The tests set SDL's drivers themselves (cmake/VekModule.cmake); the
  # pixel tests need an X server.
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --preset "$preset" -j "$JOBS"
}

# Each fuzz target runs briefly from an empty corpus with a fixed seed, so a
# run is repeatable: a smoke run that the targets still build and find
# nothing quickly; a crash or an input slower than 20 s fails it, and the
# input is kept in the build's fuzz-artifacts folder. Longer runs:
# FUZZ_RUNS=-1 FUZZ_SECONDS=600.
run_fuzzers() {
  local dir=$1 seconds=${FUZZ_SECONDS:-60} runs=${FUZZ_RUNS:-3000}
  for f in "$dir"/tests/*_fuzz; do
    [ -x "$f" ] || continue
    local corpus; corpus=$(mktemp -d)
    mkdir -p "$dir/fuzz-artifacts"
    echo "Fuzzing $(basename "$f"): $runs runs"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
      "$f" -seed=1 -runs="$runs" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$dir/fuzz-artifacts/" -print_final_stats=0 "$corpus" 2>&1 | tail -n 2
    rm -rf "$corpus"
  done
}

case "${1:-}" in
  play)
    shift
    install_packages
    build release
    exec ./build/release/vekora "${1:-$PWD/build/release/demo.dat}"
    ;;
  test)
    install_packages
    WERROR=ON
    build debug
    run_tests debug
    build asan
    run_tests asan
    build fuzz
    run_fuzzers build/fuzz
    ;;
  build)
    install_packages
    build debug
    ;;
  *)
    sed -n '2,5s/^# \{0,1\}//p' "$0"
    exit 2
    ;;
esac
