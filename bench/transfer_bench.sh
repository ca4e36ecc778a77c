#!/usr/bin/env bash
# Times mivex in console mode against cp -r --preserve=timestamps and rsync -a on the
# same data, side by side:
#   (a) copy 10,000 files of 1-4 KiB in 100 directories, logging on
#   (b) check a tree of 100,000 files that is already up to date, logging off and on
#   (c) copy two 256 MiB files
#   (d) copy 1,000,000 empty files in 1,000 directories, with the peak memory of each
#       tool (best of RUNS_D, default 2)
#   (e) a console run of an empty script: start-up and shut-down alone (best of RUNS_E,
#       default 30), against each tool copying an empty directory
#   (f) check 3 x 1,000 up-to-date files where every lookup of the stat family takes
#       150 us (a USB disk, a network share): a small LD_PRELOAD shim, built here
#   cold: (a) once more for each tool after the page cache was dropped, where the
#       machine allows it (root; COLD=0 leaves it out)
# and the peak memory of (b). Each time is the best of RUNS (default 7) runs, the tools
# taking turns, every copy into a new destination directory (a copy made straight after
# removing the last one spends its time skipping freshly deleted inodes). In the checks
# cp runs with -u. Not a test: run it by hand, and say how loaded the machine was.
#
#   bench/transfer_bench.sh [path/to/mivex] [work directory]
#
# MIVEX_OPTIONS adds program options to every mivex run: MIVEX_OPTIONS=--verify times
# copies that are read back from the disk.
#
# The work directory (default: a new one under /var/tmp) must lie under the host
# directory of drive C:, which is / unless MIVEX_DRIVES says otherwise.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mivex=${1:-${MIVEX:-$here/../build/mivex}}
base=${2:-/var/tmp}
runs=${RUNS:-7}

if ! "$mivex" --version >/dev/null 2>&1; then
  echo "transfer_bench: $mivex does not run" >&2
  exit 1
fi
for tool in cp rsync python3 cc; do
  command -v "$tool" >/dev/null || { echo "transfer_bench: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "$base/mivex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,runtime,config,state}

# A host path as the program names it on drive C: (mapped to /).
model() { printf 'C:%s' "${1//\//\\}"; }

# Milliseconds of one run of a command, its output discarded.
millis() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 </dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# Peak resident memory in KiB of one run of a command.
peak_kib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 </dev/null
    tail -n 1 "$work/peak"
  else
    python3 - "$@" <<'PY'
import os, sys
pid = os.fork()
if pid == 0:
    fd = os.open(os.devnull, os.O_RDWR)
    for n in (0, 1, 2):
        os.dup2(fd, n)
    os.execvp(sys.argv[1], sys.argv[1:])
_, _, usage = os.wait4(pid, 0)
print(usage.ru_maxrss)
PY
  fi
}

# A scripts file (named by its first argument) for one COPY; with "log" the script logs it.
write_script() {
  local file=$1 source=$2 dest=$3 logging=$4
  {
    printf 'script=bench\r\nSUBDIRS=Y\r\nASKZERO=N\r\n'
    [ "$logging" = log ] && printf 'LOGSTART\r\n'
    printf 'COPY %s\\*.* %s\r\nTERMINATE\r\n\a\r\n' "$(model "$source")" "$(model "$dest")"
  } >"$work/$file"
}

# Sets the array "command" to the program run on the scripts file $1.
mivex_command() {
  command=(env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
    XDG_STATE_HOME="$work/state" MIVEX_DRIVES="${MIVEX_DRIVES:-C=/}"
    "$mivex" --console ${MIVEX_OPTIONS:-} "ScriptFile=$(model "$work/$1")" "LogFile=$(model "$work/MIVEXWIN.LOG")"
    'Autoexec="bench"')
}
mivex_with() {
  local command
  mivex_command "$1"
  "${command[@]}"
}
# Every tool is called as: tool source destination; mivex gets a script that names them.
mivex_case() {
  local name=$1 logging=$2
  write_script "$name.ini" "$3" "$4" "$logging"
  mivex_with "$name.ini"
}
mivex_a() { mivex_case a log "$@"; }
mivex_b_off() { mivex_case b-off nolog "$@"; }
mivex_b_on() { mivex_case b-on log "$@"; }
mivex_c() { mivex_case c nolog "$@"; }
mivex_d() { mivex_case d nolog "$@"; }
mivex_f() { LD_PRELOAD="$work/slow_stat.so" mivex_case f nolog "$@"; }
run_cp() { cp -r --preserve=timestamps "$1/." "$2"; }
run_cp_u() { cp -r -u --preserve=timestamps "$1/." "$2"; }
run_rsync() { rsync -a "$1/" "$2/"; }
run_cp_u_f() { LD_PRELOAD="$work/slow_stat.so" run_cp_u "$@"; }
run_rsync_f() { LD_PRELOAD="$work/slow_stat.so" run_rsync "$@"; }

smaller() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

# Best of $rounds (default $runs) for each tool, the tools taking turns and each round
# started by the next one, so that none always runs first (after the tree was written)
# or always after another's writeback. With "copy" every run writes into a new
# destination directory (dest.round.tool, made empty), all of them removed when the
# case is done; with "copy-big" a round's copies are removed after the round (few
# inodes, much data); with "check" the destination is left as it is (up to date).
# Everything written so far is synced before every run. Prints the best times in tool
# order.
best_of() {
  local mode=$1 source=$2 dest=$3 i j k t target
  shift 3
  local tools=("$@") best=()
  for ((i = 0; i < ${rounds:-$runs}; i++)); do
    for ((j = 0; j < ${#tools[@]}; j++)); do
      k=$(((i + j) % ${#tools[@]}))
      target=$dest
      if [ "$mode" != check ]; then
        target=$dest.$i.$k
        mkdir -p "$target"
      fi
      sync
      t=$(millis "${tools[k]}" "$source" "$target")
      best[k]=$(smaller "${best[k]:-}" "$t")
    done
    [ "$mode" = copy-big ] && rm -rf "$dest".*
  done
  [ "$mode" != check ] && rm -rf "$dest".*
  echo "${best[@]}"
}

# A last mivex copy into an emptied destination must give the same tree as the source.
check_copy() {
  rm -rf "$3" && mkdir -p "$3"
  if ! "$1" "$2" "$3" >/dev/null 2>&1 </dev/null || ! diff -r -q "$2" "$3" >/dev/null; then
    echo "transfer_bench: mivex did not copy $2 completely" >&2
    exit 1
  fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }'; }
# A case: mivex, cp and rsync times in ms (cp or rsync may be "-"), and the targets.
row() {
  local name=$1 m=$2 c=$3 r=$4 target=$5 rc=- rr=-
  [ "$c" != - ] && rc=$(ratio "$m" "$c")x
  [ "$r" != - ] && rr=$(ratio "$m" "$r")x
  printf '%-40s %9s %9s %9s %9s %9s  %s\n' "$name" "$m" "$c" "$r" "$rc" "$rr" "$target"
}
echo "Building the trees under $work ..."
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
sizes = random.Random(7)
for d in range(100):
    folder = os.path.join(work, "a", "src", "DIR%03d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "FILE%03d.DAT" % f), "wb") as out:
            out.write(os.urandom(sizes.randint(1024, 4096)))
for d in range(100):
    folder = os.path.join(work, "b", "src", "DIR%03d" % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, "FILE%04d.DAT" % f), "wb") as out:
            out.write(b"%d/%d up to date\n" % (d, f))
os.makedirs(os.path.join(work, "c", "src"))
for name in ("BIG1.DAT", "BIG2.DAT"):
    with open(os.path.join(work, "c", "src", name), "wb") as out:
        for _ in range(256):
            out.write(os.urandom(1 << 20))
for d in range(1000):
    folder = os.path.join(work, "d", "src", "D%03d" % d)
    os.makedirs(folder)
    for f in range(1000):
        open(os.path.join(folder, "F%04d" % f), "wb").close()
for d in range(3):
    folder = os.path.join(work, "f", "src", "DIR%d" % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, "FILE%04d.DAT" % f), "wb") as out:
            out.write(b"%d/%d up to date\n" % (d, f))
PY
cp -a "$work/b/src" "$work/b/dst"
cp -a "$work/f/src" "$work/f/dst"

# Every lookup of the stat family takes 150 us more, as on a slow disk or a share.
cat >"$work/slow_stat.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
static void slow(void) {
  struct timespec wait = {0, 150000};
  nanosleep(&wait, 0);
}
#define SLOW(name, params, args)                           \
  int name params {                                        \
    static int(*real) params;                              \
    if (!real) real = (int(*) params)dlsym(RTLD_NEXT, #name); \
    slow();                                                \
    return real args;                                      \
  }
SLOW(stat, (const char* p, struct stat* s), (p, s))
SLOW(lstat, (const char* p, struct stat* s), (p, s))
SLOW(fstat, (int f, struct stat* s), (f, s))
SLOW(fstatat, (int d, const char* p, struct stat* s, int l), (d, p, s, l))
SLOW(stat64, (const char* p, struct stat64* s), (p, s))
SLOW(lstat64, (const char* p, struct stat64* s), (p, s))
SLOW(fstat64, (int f, struct stat64* s), (f, s))
SLOW(fstatat64, (int d, const char* p, struct stat64* s, int l), (d, p, s, l))
SLOW(statx, (int d, const char* p, int l, unsigned m, struct statx* s), (d, p, l, m, s))
C
cc -O2 -shared -fPIC -o "$work/slow_stat.so" "$work/slow_stat.c" -ldl
sync

write_script b-off.ini "$work/b/src" "$work/b/dst" nolog

echo "load before: $(uptime)"
printf '\n%-40s %9s %9s %9s %9s %9s  %s\n' "case (best, ms)" "mivex" "cp" "rsync" "/cp" "/rsync" \
  "target"

read -r a_mivex a_cp a_rsync < <(best_of copy "$work/a/src" "$work/a/dst" mivex_a run_cp \
  run_rsync)
row "(a) 10,000 small files, logging on" "$a_mivex" "$a_cp" "$a_rsync" "<= 0.5x cp"
check_copy mivex_a "$work/a/src" "$work/a/dst"

read -r b_off b_on b_cp b_rsync < <(best_of check "$work/b/src" "$work/b/dst" mivex_b_off \
  mivex_b_on run_cp_u run_rsync)
mivex_command b-off.ini
peak=$(peak_kib "${command[@]}")
mivex_b_on "$work/b/src" "$work/b/dst" >/dev/null 2>&1
log_lines=$(wc -l <"$work/MIVEXWIN.LOG")
row "(b) 100,000 up to date, logging off" "$b_off" "$b_cp" "$b_rsync" "<= 0.4x rsync"
row "(b) 100,000 up to date, logging on" "$b_on" "$b_cp" "$b_rsync" "<= 0.6x rsync"

read -r c_mivex c_cp c_rsync < <(best_of copy-big "$work/c/src" "$work/c/dst" mivex_c run_cp \
  run_rsync)
row "(c) two 256 MiB files" "$c_mivex" "$c_cp" "$c_rsync" "<= 1.0x cp"
check_copy mivex_c "$work/c/src" "$work/c/dst"
rm -rf "$work/c/dst"

read -r d_mivex d_cp d_rsync < <(rounds=${RUNS_D:-2} best_of copy "$work/d/src" "$work/d/dst" \
  mivex_d run_cp run_rsync)
row "(d) 1,000,000 empty files" "$d_mivex" "$d_cp" "$d_rsync" "<= 0.5x cp"
# Peak memory of one more copy by each tool, run directly (not through a function).
write_script d.ini "$work/d/src" "$work/d/peak" nolog
mivex_command d.ini
peaks=()
for tool in mivex cp rsync; do
  mkdir -p "$work/d/peak"
  sync
  case $tool in
    mivex) peaks+=("$(peak_kib "${command[@]}")") ;;
    cp) peaks+=("$(peak_kib cp -r --preserve=timestamps "$work/d/src/." "$work/d/peak")") ;;
    rsync) peaks+=("$(peak_kib rsync -a "$work/d/src/" "$work/d/peak/")") ;;
  esac
  rm -rf "$work/d/peak"
done

# (e) in microseconds, from the shell's own clock: a run of the program is a few
# milliseconds long, as long as starting the date command.
printf 'script=bench\r\nTERMINATE\r\n\a\r\n' >"$work/e.ini"
mkdir -p "$work/e/src"
best_micros() {
  local fastest="" start end i
  for ((i = 0; i < ${RUNS_E:-30}; i++)); do
    start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null 2>&1 </dev/null
    end=${EPOCHREALTIME/[.,]/}
    fastest=$(smaller "$fastest" $((end - start)))
  done
  echo "$fastest"
}
mivex_e() { mivex_with e.ini; }
micros_as_ms() { awk -v t="$1" 'BEGIN { printf "%.2f", t / 1000 }'; }
e_mivex=$(best_micros mivex_e)
e_cp=$(best_micros run_cp "$work/e/src" "$work/e/dst")
e_rsync=$(best_micros run_rsync "$work/e/src" "$work/e/dst")
row "(e) console run of an empty script" "$(micros_as_ms "$e_mivex")" "$(micros_as_ms "$e_cp")" \
  "$(micros_as_ms "$e_rsync")" "<= 4 ms"

read -r f_mivex f_cp f_rsync < <(rounds=${RUNS_F:-3} best_of check "$work/f/src" "$work/f/dst" \
  mivex_f run_cp_u_f run_rsync_f)
row "(f) 3 x 1,000 up to date, 150 us lookups" "$f_mivex" "$f_cp" "$f_rsync" "<= 0.7x rsync"

if [ "${COLD:-1}" != 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
  cold=()
  for tool in mivex_a run_cp run_rsync; do
    mkdir -p "$work/a/cold"
    sync
    echo 3 >/proc/sys/vm/drop_caches
    cold+=("$(millis "$tool" "$work/a/src" "$work/a/cold")")
    rm -rf "$work/a/cold"
  done
  row "(a) cold cache, one run each" "${cold[0]}" "${cold[1]}" "${cold[2]}" "-"
else
  echo "(a) cold cache: left out (needs root and COLD unset or 1)"
fi

printf '\npeak memory of (b), logging off: %d KiB (target < 65536 KiB)\n' "$peak"
printf 'peak memory of (d): mivex %d KiB, cp %d KiB, rsync %d KiB (target < 65536 KiB)\n' \
  "${peaks[0]}" "${peaks[1]}" "${peaks[2]}"
printf 'log lines written by (b) with logging on: %d\n' "$log_lines"
echo "load after: $(uptime)"
