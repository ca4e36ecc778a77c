#!/usr/bin/env bash
# Times mivex in console mode against cp and rsync on the same data, side by side:
#   (a) copy 10,000 files of 1-4 KiB in 100 directories, logging on
#   (b) check a tree of 100,000 files that is already up to date, logging off and on
#   (c) copy two 256 MiB files
# and the peak memory of (b). Not a test: run it by hand.
#
#   bench/transfer_bench.sh [path/to/mivex] [work directory]
#
# The work directory (default: a new one under /var/tmp) must lie under the host
# directory of drive C:, which is / unless MIVEX_DRIVES says otherwise.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mivex=${1:-${MIVEX:-$here/../build/mivex}}
base=${2:-/var/tmp}
runs=${RUNS:-3}

if ! "$mivex" --version >/dev/null 2>&1; then
  echo "transfer_bench: $mivex does not run" >&2
  exit 1
fi
for tool in cp rsync python3; do
  command -v "$tool" >/dev/null || { echo "transfer_bench: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "$base/mivex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,runtime,config,data}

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

# The scripts file for one COPY; with "log" the script logs it.
write_script() {
  local source=$1 dest=$2 logging=$3
  {
    printf 'script=bench\r\nSUBDIRS=Y\r\n'
    [ "$logging" = log ] && printf 'LOGSTART\r\n'
    printf 'COPY %s\\*.* %s\r\nTERMINATE\r\n\a\r\n' "$(model "$source")" "$(model "$dest")"
  } >"$work/MIVEXWIN.INI"
}

mivex_command=(env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" MIVEX_DRIVES="${MIVEX_DRIVES:-C=/}"
  "$mivex" --console "ScriptFile=$(model "$work/MIVEXWIN.INI")"
  "LogFile=$(model "$work/MIVEXWIN.LOG")" 'Autoexec="bench"')
run_mivex() { "${mivex_command[@]}"; }
run_cp() { cp -r --preserve=timestamps "$1/." "$2"; }
run_rsync() { rsync -a "$1/" "$2/"; }

# Best of $runs of a copy into an emptied destination.
best_copy() {
  local source=$1 dest=$2 best='' t
  shift 2
  for ((i = 0; i < runs; i++)); do
    rm -rf "$dest" && mkdir -p "$dest" && sync
    t=$(millis "$@" "$source" "$dest")
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

# Best of $runs of a check of an up-to-date destination (nothing is copied).
best_check() {
  local best='' t
  for ((i = 0; i < runs; i++)); do
    t=$(millis "$@")
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

mivex_copy() { write_script "$1" "$2" "$logging"; run_mivex; }

# A last mivex copy into an emptied destination must give the same tree as the source.
check_copy() {
  rm -rf "$2" && mkdir -p "$2"
  if ! mivex_copy "$1" "$2" >/dev/null 2>&1 </dev/null || ! diff -r -q "$1" "$2" >/dev/null; then
    echo "transfer_bench: mivex did not copy $1 completely" >&2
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

printf '\n%-44s %12s %12s %8s\n' "case" "mivex" "other" "ratio"

logging=log
a_mivex=$(best_copy "$work/a/src" "$work/a/dst" mivex_copy)
a_cp=$(best_copy "$work/a/src" "$work/a/dst" run_cp)
row "(a) 10,000 small files, logging on, vs cp" "$a_mivex" "$a_cp" 1.2
check_copy "$work/a/src" "$work/a/dst"

write_script "$work/b/src" "$work/b/dst" nolog
b_off=$(best_check run_mivex)
peak=$(peak_kib "${mivex_command[@]}")
write_script "$work/b/src" "$work/b/dst" log
b_on=$(best_check run_mivex)
b_rsync=$(best_check run_rsync "$work/b/src" "$work/b/dst")
row "(b) 100,000 up to date, logging off, vs rsync" "$b_off" "$b_rsync" 1.0
row "(b) 100,000 up to date, logging on, vs rsync" "$b_on" "$b_rsync" -
log_lines=$(wc -l <"$work/MIVEXWIN.LOG")

logging=nolog
c_mivex=$(best_copy "$work/c/src" "$work/c/dst" mivex_copy)
c_cp=$(best_copy "$work/c/src" "$work/c/dst" run_cp)
row "(c) two 256 MiB files vs cp" "$c_mivex" "$c_cp" 1.2
check_copy "$work/c/src" "$work/c/dst"

printf '\npeak memory of (b), logging off: %d KiB (target < 65536 KiB)\n' "$peak"
printf 'log lines written by (b) with logging on: %d\n' "$log_lines"
