#!/usr/bin/env bash
# Times mivex in console mode against cp and rsync on the same data, side by side:
#   (a) copy 10,000 files of 1-4 KiB in 100 directories, logging on
#   (b) check a tree of 100,000 files that is already up to date, logging off and on
#   (c) copy two 256 MiB files
#   (e) a console run of an empty script: start-up and shut-down alone (best of RUNS_E,
#       default 30), against cp copying an empty directory
# and the peak memory of (b). Each time is the best of RUNS (default 7) runs, the tools
# taking turns. Not a test: run it by hand.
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
for tool in cp rsync python3; do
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
    printf 'script=bench\r\nSUBDIRS=Y\r\n'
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
# Every tool is called as: tool source destination (mivex's scripts name them already).
mivex_a() { mivex_with a.ini; }
mivex_b_off() { mivex_with b-off.ini; }
mivex_b_on() { mivex_with b-on.ini; }
mivex_c() { mivex_with c.ini; }
run_cp() { cp -r --preserve=timestamps "$1/." "$2"; }
run_rsync() { rsync -a "$1/" "$2/"; }

smaller() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

# Best of $runs for each tool, the tools taking turns and each round started by the
# next one, so that none always runs first (after the tree was written) or always
# after another's writeback. Every run is prepared the same way: with "copy" the
# destination is emptied and everything written so far is synced first; with "check"
# the destination is left as it is (up to date). Prints the best times in tool order.
best_of() {
  local mode=$1 source=$2 dest=$3 i j k t
  shift 3
  local tools=("$@") best=()
  for ((i = 0; i < runs; i++)); do
    for ((j = 0; j < ${#tools[@]}; j++)); do
      k=$(((i + j) % ${#tools[@]}))
      if [ "$mode" = copy ]; then
        rm -rf "$dest" && mkdir -p "$dest"
      fi
      sync
      t=$(millis "${tools[k]}" "$source" "$dest")
      best[k]=$(smaller "${best[k]:-}" "$t")
    done
  done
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
row() { printf '%-44s %9s ms %9s ms %7sx  (target <= %s)\n' "$1" "$2" "$3" "$(ratio "$2" "$3")" "$4"; }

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
PY
cp -a "$work/b/src" "$work/b/dst"
sync

write_script a.ini "$work/a/src" "$work/a/dst" log
write_script b-off.ini "$work/b/src" "$work/b/dst" nolog
write_script b-on.ini "$work/b/src" "$work/b/dst" log
write_script c.ini "$work/c/src" "$work/c/dst" nolog

printf '\n%-44s %12s %12s %8s\n' "case" "mivex" "other" "ratio"

read -r a_mivex a_cp < <(best_of copy "$work/a/src" "$work/a/dst" mivex_a run_cp)
row "(a) 10,000 small files, logging on, vs cp" "$a_mivex" "$a_cp" 1.2
check_copy mivex_a "$work/a/src" "$work/a/dst"

read -r b_off b_on b_rsync < <(best_of check "$work/b/src" "$work/b/dst" mivex_b_off mivex_b_on \
  run_rsync)
mivex_command b-off.ini
peak=$(peak_kib "${command[@]}")
mivex_b_on 2>/dev/null
log_lines=$(wc -l <"$work/MIVEXWIN.LOG")
row "(b) 100,000 up to date, logging off, vs rsync" "$b_off" "$b_rsync" 1.0
row "(b) 100,000 up to date, logging on, vs rsync" "$b_on" "$b_rsync" -

read -r c_mivex c_cp < <(best_of copy "$work/c/src" "$work/c/dst" mivex_c run_cp)
row "(c) two 256 MiB files vs cp" "$c_mivex" "$c_cp" 1.2
check_copy mivex_c "$work/c/src" "$work/c/dst"

printf '\npeak memory of (b), logging off: %d KiB (target < 65536 KiB)\n' "$peak"
printf 'log lines written by (b) with logging on: %d\n' "$log_lines"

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
e_mivex=$(best_micros mivex_e)
e_cp=$(best_micros run_cp "$work/e/src" "$work/e/dst")
printf '%-44s %9.2f ms %9.2f ms %7sx  (target <= 4 ms)\n' "(e) console run of an empty script vs cp" \
  "$(awk -v t="$e_mivex" 'BEGIN { print t / 1000 }')" "$(awk -v t="$e_cp" 'BEGIN { print t / 1000 }')" \
  "$(ratio "$e_mivex" "$e_cp")"
