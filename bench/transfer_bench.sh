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
#   (a1) (a) with 1,000 files in 10 directories: what a small job costs
#   (at) (a) on tmpfs, source and destination (root: mounted here)
#   (h1) MOVE of 10,000 small files within one file system, against mv and rsync
#       --remove-source-files (with and without --fsync)
#   (h2) the same from tmpfs to the work directory's file system
#   (c2) copy a 4 GiB sparse file holding 30 MiB of data, against cp --sparse=auto, with
#       the space each copy allocated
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
#
# CASES chooses the cases, by name (default: all): CASES="h1 h2" bench/transfer_bench.sh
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

cases=" ${CASES:-a b c d e f cold a1 at h1 h2 c2} "
want() { [[ $cases == *" $1 "* ]]; }

work=$(mktemp -d "$base/mivex-bench.XXXXXX")
# tmpfs mounted for (at) and (h2) go before the tree does.
cleanup() {
  for mounted in "$work"/tmpfs-*; do
    [ -d "$mounted" ] && umount "$mounted" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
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

# A scripts file (named by its first argument) for one COPY (or the verb given fifth);
# with "log" the script logs it.
write_script() {
  local file=$1 source=$2 dest=$3 logging=$4 verb=${5:-COPY}
  {
    printf 'script=bench\r\nSUBDIRS=Y\r\nASKZERO=N\r\n'
    [ "$logging" = log ] && printf 'LOGSTART\r\n'
    printf '%s %s\\*.* %s\r\nTERMINATE\r\n\a\r\n' "$verb" "$(model "$source")" "$(model "$dest")"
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
mivex_move() {
  write_script move.ini "$1" "$2" log MOVE
  mivex_with move.ini
}
run_mv() { mv "$1"/* "$2"/; }
run_rsync_move() { rsync -a --remove-source-files "$1/" "$2/"; }
run_rsync_move_fsync() { rsync -a --remove-source-files --fsync "$1/" "$2/"; }
run_cp_sparse() { cp -r --preserve=timestamps --sparse=auto "$1/." "$2"; }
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
python3 - "$work" "$cases" <<'PY'
import os, random, sys
work, cases = sys.argv[1], sys.argv[2].split()
want = lambda *names: any(name in cases for name in names)
sizes = random.Random(7)
def small_files(top, directories):
    for d in range(directories):
        folder = os.path.join(work, top, "src", "DIR%03d" % d)
        os.makedirs(folder)
        for f in range(100):
            with open(os.path.join(folder, "FILE%03d.DAT" % f), "wb") as out:
                out.write(os.urandom(sizes.randint(1024, 4096)))
if want("a", "cold", "at", "h1", "h2"):
    small_files("a", 100)
if want("a1"):
    small_files("a1", 10)
if want("c2"):
    # 30 pieces of 1 MiB spread over 4 GiB, the rest holes.
    os.makedirs(os.path.join(work, "c2", "src"))
    with open(os.path.join(work, "c2", "src", "SPARSE.IMG"), "wb") as out:
        out.truncate(4 << 30)
        for piece in range(30):
            out.seek(piece * ((4 << 30) // 30))
            out.write(os.urandom(1 << 20))
for d in range(100 if want("b") else 0):
    folder = os.path.join(work, "b", "src", "DIR%03d" % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, "FILE%04d.DAT" % f), "wb") as out:
            out.write(b"%d/%d up to date\n" % (d, f))
for name in ("BIG1.DAT", "BIG2.DAT") if want("c") else ():
    os.makedirs(os.path.join(work, "c", "src"), exist_ok=True)
    with open(os.path.join(work, "c", "src", name), "wb") as out:
        for _ in range(256):
            out.write(os.urandom(1 << 20))
for d in range(1000 if want("d") else 0):
    folder = os.path.join(work, "d", "src", "D%03d" % d)
    os.makedirs(folder)
    for f in range(1000):
        open(os.path.join(folder, "F%04d" % f), "wb").close()
for d in range(3 if want("f") else 0):
    folder = os.path.join(work, "f", "src", "DIR%d" % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, "FILE%04d.DAT" % f), "wb") as out:
            out.write(b"%d/%d up to date\n" % (d, f))
PY
if want b; then cp -a "$work/b/src" "$work/b/dst"; fi
if want f; then cp -a "$work/f/src" "$work/f/dst"; fi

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

if want a; then
read -r a_mivex a_cp a_rsync < <(best_of copy "$work/a/src" "$work/a/dst" mivex_a run_cp \
  run_rsync)
row "(a) 10,000 small files, logging on" "$a_mivex" "$a_cp" "$a_rsync" "<= 0.5x cp"
check_copy mivex_a "$work/a/src" "$work/a/dst"
fi

peak=0 log_lines=0
if want b; then
read -r b_off b_on b_cp b_rsync < <(best_of check "$work/b/src" "$work/b/dst" mivex_b_off \
  mivex_b_on run_cp_u run_rsync)
mivex_command b-off.ini
peak=$(peak_kib "${command[@]}")
mivex_b_on "$work/b/src" "$work/b/dst" >/dev/null 2>&1
log_lines=$(wc -l <"$work/MIVEXWIN.LOG")
row "(b) 100,000 up to date, logging off" "$b_off" "$b_cp" "$b_rsync" "<= 0.4x rsync"
row "(b) 100,000 up to date, logging on" "$b_on" "$b_cp" "$b_rsync" "<= 0.6x rsync"
fi

if want c; then
read -r c_mivex c_cp c_rsync < <(best_of copy-big "$work/c/src" "$work/c/dst" mivex_c run_cp \
  run_rsync)
row "(c) two 256 MiB files" "$c_mivex" "$c_cp" "$c_rsync" "<= 1.0x cp"
check_copy mivex_c "$work/c/src" "$work/c/dst"
rm -rf "$work/c/dst"
fi

peaks=(0 0 0)
if want d; then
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
fi

# (e) in microseconds, from the shell's own clock: a run of the program is a few
# milliseconds long, as long as starting the date command.
if want e; then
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
fi

if want f; then
read -r f_mivex f_cp f_rsync < <(rounds=${RUNS_F:-3} best_of check "$work/f/src" "$work/f/dst" \
  mivex_f run_cp_u_f run_rsync_f)
row "(f) 3 x 1,000 up to date, 150 us lookups" "$f_mivex" "$f_cp" "$f_rsync" "<= 0.7x rsync"
fi

if ! want cold; then
  :
elif [ "${COLD:-1}" != 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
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


# (a1): a small job, where start-up and the first directory's set-up count.
if want a1; then
  mivex_a1() { mivex_case a1 log "$@"; }
  read -r a1_mivex a1_cp a1_rsync < <(best_of copy "$work/a1/src" "$work/a1/dst" mivex_a1 run_cp \
    run_rsync)
  row "(a1) 1,000 small files, logging on" "$a1_mivex" "$a1_cp" "$a1_rsync" "<= 1.0x cp"
  check_copy mivex_a1 "$work/a1/src" "$work/a1/dst"
fi

# A tmpfs of its own under the work directory (root only): its path, or nothing.
mount_tmpfs() {
  local place=$work/tmpfs-$1
  mkdir -p "$place"
  if mount -t tmpfs -o size="$2" tmpfs "$place" 2>/dev/null; then echo "$place"; fi
}

# (at): (a) with source and destination on tmpfs, no disk at all.
if want at; then
  if memory=$(mount_tmpfs at 4g) && [ -n "$memory" ]; then
    cp -a "$work/a/src" "$memory/src"
    read -r at_mivex at_cp at_rsync < <(best_of copy "$memory/src" "$memory/dst" mivex_a run_cp \
      run_rsync)
    row "(at) 10,000 small files on tmpfs, log on" "$at_mivex" "$at_cp" "$at_rsync" "<= 0.6x cp"
    check_copy mivex_a "$memory/src" "$memory/dst"
    rm -rf "$memory"/*
  else
    echo "(at) left out: no tmpfs could be mounted (needs root)"
  fi
fi

# Prints a case with each peer's time beside mivex's and the ratio to it:
#   peer_row name target mivex_ms peer=ms ...
peer_row() {
  local name=$1 target=$2 m=$3 line
  shift 3
  line=$(printf '%-40s %9s' "$name" "$m")
  for peer in "$@"; do
    line+=$(printf '   %s %s (%sx)' "${peer%%=*}" "${peer#*=}" "$(ratio "$m" "${peer#*=}")")
  done
  printf '%s  %s\n' "$line" "$target"
}

# Best of $runs moves for each tool, the tools taking turns: every run moves a copy of
# the tree template made into the directory place before the timing starts (made for
# all runs first, then left alone for over a second, so that no file is one just
# written), into a new directory beside the work tree. Prints the best times in tool
# order; the last mivex run's destination must hold the whole tree, its source no file.
best_of_moves() {
  local template=$1 place=$2 dest=$3 i j k t
  shift 3
  local tools=("$@") best=() mivex_run=""
  for ((i = 0; i < runs; i++)); do
    for ((k = 0; k < ${#tools[@]}; k++)); do
      cp -a "$template" "$place/src.$i.$k"
      mkdir -p "$dest.$i.$k"
    done
  done
  sync
  sleep 1.2
  for ((i = 0; i < runs; i++)); do
    for ((j = 0; j < ${#tools[@]}; j++)); do
      k=$(((i + j) % ${#tools[@]}))
      sync
      t=$(millis "${tools[k]}" "$place/src.$i.$k" "$dest.$i.$k")
      best[k]=$(smaller "${best[k]:-}" "$t")
      [ "${tools[k]}" = mivex_move ] && mivex_run=$i.$k
    done
  done
  if [ -n "$mivex_run" ]; then
    if ! diff -r -q "$template" "$dest.$mivex_run" >/dev/null ||
      [ -n "$(find "$place/src.$mivex_run" -type f)" ]; then
      echo "transfer_bench: mivex did not move $template completely" >&2
      exit 1
    fi
  fi
  rm -rf "$place"/src.* "$dest".*
  echo "${best[@]}"
}

if want h1; then
  mkdir -p "$work/h1"
  read -r h1_mivex h1_mv h1_rsync h1_rsync_fsync < <(best_of_moves "$work/a/src" "$work/h1" \
    "$work/h1/dst" mivex_move run_mv run_rsync_move run_rsync_move_fsync)
  peer_row "(h1) MOVE 10,000 small files, one fs" "<= 2x mv" "$h1_mivex" "mv=$h1_mv" \
    "rsync-rsf=$h1_rsync" "rsync-rsf-fsync=$h1_rsync_fsync"
fi

if want h2; then
  if memory=$(mount_tmpfs h2 4g) && [ -n "$memory" ]; then
    mkdir -p "$work/h2"
    read -r h2_mivex h2_mv h2_rsync h2_rsync_fsync < <(best_of_moves "$work/a/src" "$memory" \
      "$work/h2/dst" mivex_move run_mv run_rsync_move run_rsync_move_fsync)
    peer_row "(h2) MOVE 10,000 small files, tmpfs->disk" "<= 3x mv" "$h2_mivex" "mv=$h2_mv" \
      "rsync-rsf=$h2_rsync" "rsync-rsf-fsync=$h2_rsync_fsync"
  else
    echo "(h2) left out: no tmpfs could be mounted (needs root)"
  fi
fi

# (c2): allocated size of each tool's copy, in MiB, from the last round.
if want c2; then
  mivex_c2() { mivex_case c2 nolog "$@"; }
  c2_times=() c2_alloc=()
  for tool in mivex_c2 run_cp_sparse; do
    fastest=""
    for ((i = 0; i < ${RUNS_C2:-3}; i++)); do
      rm -rf "$work/c2/dst" && mkdir -p "$work/c2/dst"
      sync
      fastest=$(smaller "$fastest" "$(millis "$tool" "$work/c2/src" "$work/c2/dst")")
    done
    cmp -s "$work/c2/src/SPARSE.IMG" "$work/c2/dst/SPARSE.IMG" ||
      { echo "transfer_bench: $tool did not copy the sparse file" >&2; exit 1; }
    c2_times+=("$fastest")
    c2_alloc+=("$(($(du -k "$work/c2/dst/SPARSE.IMG" | cut -f1) / 1024))")
    rm -rf "$work/c2/dst"
  done
  source_alloc=$(($(du -k "$work/c2/src/SPARSE.IMG" | cut -f1) / 1024))
  peer_row "(c2) 4 GiB sparse file, 30 MiB data" "<= 2x cp" "${c2_times[0]}" \
    "cp-sparse=${c2_times[1]}"
  printf '     allocated: source %d MiB, mivex %d MiB, cp --sparse=auto %d MiB (target <= source + 1%%)\n' \
    "$source_alloc" "${c2_alloc[0]}" "${c2_alloc[1]}"
fi

echo
if want b; then
  printf 'peak memory of (b), logging off: %d KiB (target < 65536 KiB)\n' "$peak"
  printf 'log lines written by (b) with logging on: %d\n' "$log_lines"
fi
if want d; then
  printf 'peak memory of (d): mivex %d KiB, cp %d KiB, rsync %d KiB (target < 65536 KiB)\n' \
    "${peaks[0]}" "${peaks[1]}" "${peaks[2]}"
fi
echo "load after: $(uptime)"
