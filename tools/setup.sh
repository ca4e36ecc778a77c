#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds mivex and then either starts it
# ("run", the default: only the program and what it needs) or runs every test ("test":
# the normal build with its tests, Debug and Release builds, the build under
# AddressSanitizer and UndefinedBehaviorSanitizer with its tests, the build with clang
# and its tests, the tests of the threads' work built with ThreadSanitizer, the Debian
# package built as Debian builds one and checked by lintian, then a bounded fuzzing run).
# "test" runs
# every stage even when one fails, names the failing ones last and exits with the worst
# status.
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-run}"
shift || true

# What building and running the program needs.
run_packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libblkid-dev
              libxxhash-dev libacl1-dev libattr1-dev fonts-dejavu-core)
# What only the tests need: GoogleTest, clang for the fuzzer, a display server, a window
# manager and the tools that drive them for the windows, a message bus for the desktop's
# notifications, rsync for the benchmark and to compare a backup with its source, the ACL and
# attribute tools that make the trees it compares, the checkers of the installed files and
# the package, and strace, which shows that a dry run writes nothing.
test_packages=(libgtest-dev libgmock-dev clang libclang-rt-dev xvfb xauth openbox xdotool
               wmctrl x11-utils dbus-daemon rsync acl attr
               desktop-file-utils appstream man-db groff-base dpkg-dev file lintian
               e2fsprogs openssh-server openssh-client sshfs fuse3 strace)

install_missing() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  if ((${#missing[@]})); then
    local sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    # The share tests start an SSH server of their own, on 127.0.0.1 only, and stop it
    # when they end. The system's SSH service that the package would start and enable
    # at once is kept from running: Debian's own switch, /etc/ssh/sshd_not_to_be_run,
    # is set before the package comes, and its service is disabled after. An SSH server
    # that was installed before is left as it is.
    local new_ssh_server=0
    [[ " ${missing[*]} " == *" openssh-server "* ]] && new_ssh_server=1
    if ((new_ssh_server)); then
      "${sudo_cmd[@]}" mkdir -p /etc/ssh
      "${sudo_cmd[@]}" touch /etc/ssh/sshd_not_to_be_run
    fi
    "${sudo_cmd[@]}" apt-get update -q
    # sudo resets the environment, so the frontend is set on the far side of it.
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    if ((new_ssh_server)); then
      if [ -d /run/systemd/system ]; then
        "${sudo_cmd[@]}" systemctl disable --now ssh.service ssh.socket 2>/dev/null || true
      else
        "${sudo_cmd[@]}" update-rc.d ssh disable >/dev/null 2>&1 || true
      fi
      echo "setup.sh: the SSH server installed for the share tests is neither running nor" \
        "enabled (remove /etc/ssh/sshd_not_to_be_run and enable ssh.service to use it)"
    fi
  fi
}

jobs="$(nproc)"

build() {  # build <dir> <cmake options...> [-- <targets...>]
  local dir="$1" options=() targets=()
  shift
  while (($#)) && [ "$1" != "--" ]; do options+=("$1"); shift; done
  (($#)) && shift && targets=("$@")
  cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
  if ((${#targets[@]})); then
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$jobs"
  fi
}

sanitizer_environment=(
  ASAN_OPTIONS=detect_leaks=1
  "LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp"
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
)

stage_build() {
  build build -DMIVEX_TESTS=ON -DMIVEX_WERROR=ON
  cd build && ctest --output-on-failure -j "$jobs"
}
# Debug and Release are built to show the warnings of each optimisation level.
stage_debug() {
  build build-debug -DCMAKE_BUILD_TYPE=Debug -DMIVEX_TESTS=ON -DMIVEX_WERROR=ON
}
stage_release() {
  build build-release -DCMAKE_BUILD_TYPE=Release -DMIVEX_TESTS=ON -DMIVEX_WERROR=ON
}
stage_sanitize() {
  build build-sanitize -DMIVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DMIVEX_WERROR=ON
  cd build-sanitize && env "${sanitizer_environment[@]}" ctest --output-on-failure -j "$jobs"
}
# The package is built with Debian's own flags (hardening included: fortified functions,
# stack protection, relro and bind-now, position-independent code) in Debian's layout,
# and lintian must find neither an error nor a warning in it.
stage_package() {
  local dir=build-package
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  local cxxflags ldflags
  cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  ldflags="$(dpkg-buildflags --get LDFLAGS)"
  rm -rf "$dir/packages"
  build "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DMIVEX_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
    "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
  (cd "$dir" && cpack -G DEB -B packages)
  lintian --allow-root --fail-on error,warning --info "$dir"/packages/mivex_*.deb
}
# Another compiler orders what the language leaves open differently: every test again.
stage_clang() {
  CC=clang CXX=clang++ build build-clang -DMIVEX_TESTS=ON -DMIVEX_WERROR=ON
  cd build-clang && ctest --output-on-failure -j "$jobs"
}
# The tests of the work done on helper threads: copies and lookups made ahead, the helper
# pools, the walks that use them, and the move property test over them.
thread_tests_platform='CopyAheadTest.*:LookAhead.*:UnnamedFileMaker.*:StatHelper*:PosixFileSystemTest.AWalk*:PosixFileSystemTest.ACopyTheDiskCorrupts*:Races/*'
thread_tests_engine='MoveProperty.*:TransferTest.*'
stage_tsan() {
  CC=clang CXX=clang++ build build-tsan -DMIVEX_TSAN=ON -DMIVEX_TESTS=ON -DMIVEX_WERROR=ON -- \
    mivex_platform_tests mivex_engine_tests
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  # The two programs side by side; each fails on the first race it sees.
  build-tsan/mivex_platform_tests --gtest_filter="$thread_tests_platform" &
  local platform=$!
  build-tsan/mivex_engine_tests --gtest_filter="$thread_tests_engine"
  wait "$platform"
}
stage_fuzz() {
  tools/fuzz.sh 60
}

# Runs each stage in a shell of its own that stops at its first failing command, and goes
# on with the next stage whatever happened.
run_stages() {
  local failed=() worst=0 stage status
  for stage in "$@"; do
    echo "=== stage $stage"
    local started=$SECONDS
    (set -e; "stage_$stage") &
    status=0
    wait $! || status=$?
    echo "=== stage $stage: $((SECONDS - started)) s, exit status $status"
    if ((status != 0)); then
      failed+=("$stage (exit status $status)")
      ((status > worst)) && worst=$status
    fi
  done
  if ((${#failed[@]})); then
    echo "=== failed stages:" >&2
    printf '  %s\n' "${failed[@]}" >&2
  else
    echo "=== every stage passed: $*"
  fi
  return "$worst"
}

case "$mode" in
  run)
    install_missing "${run_packages[@]}"
    build build -DMIVEX_TESTS=OFF -DMIVEX_WERROR=OFF -- mivex
    exec ./build/mivex "$@"
    ;;
  test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    run_stages build debug release sanitize clang tsan package fuzz
    ;;
  *)
    echo "usage: tools/setup.sh [run|test] [mivex arguments...]" >&2
    exit 64
    ;;
esac
