#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds mivex and then either starts it
# ("run", the default) or runs every test ("test": normal build, then the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded fuzzing run).
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-run}"
shift || true

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libblkid-dev
          libgtest-dev libgmock-dev clang libclang-rt-dev xvfb xauth rsync fonts-dejavu-core
          e2fsprogs openssh-server openssh-client sshfs fuse3)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  # sudo resets the environment, so the frontend is set on the far side of it.
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

jobs="$(nproc)"

build() {  # build <dir> <cmake options...>
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  run)
    build build
    exec ./build/mivex "$@"
    ;;
  test)
    build build
    (cd build && ctest --output-on-failure -j "$jobs")
    build build-sanitize -DMIVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    (cd build-sanitize &&
      ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/../tools/lsan.supp" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure -j "$jobs")
    if [ -x tools/fuzz.sh ]; then tools/fuzz.sh 60; fi
    ;;
  *)
    echo "usage: tools/setup.sh [run|test] [mivex arguments...]" >&2
    exit 64
    ;;
esac
