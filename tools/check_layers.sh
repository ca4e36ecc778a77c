#!/bin/sh
# Fails when a file of the program includes a header of a layer above its own, or of
# another part of its own level (the POSIX implementation and the dry run; the two
# faces), or, above the platform's interfaces, one of their implementations (only app,
# which puts the program together, knows those). The layers, bottom to top: base,
# platform (the interfaces), the POSIX implementation and the dry run, core, the faces,
# app. docs/ARCHITECTURE.md draws them.
# Usage: check_layers.sh SOURCE_DIR [STAMP_FILE]
set -eu
root=$1
stamp=${2:-}
cd "$root"

# Prints "RANK GROUP" of a path inside the tree, nothing for a path outside the layers.
layer() {
  case $1 in
    base/*) echo "0 base" ;;
    platform/posix/*) echo "2 posix" ;;
    platform/dry_run/*) echo "2 dry_run" ;;
    platform/*) echo "1 platform" ;;
    core/*) echo "3 core" ;;
    faces/console/*) echo "4 console" ;;
    faces/qt/*) echo "4 qt" ;;
    app/*) echo "5 app" ;;
  esac
}

# Prints why file may not include header; nothing when it may.
against() {
  # The script runs the window's state routines, never its handlers.
  case $1:$2 in
    core/script/*:core/models/*_behaviour.h) echo "a window's handlers" && return ;;
  esac
  set -- "$1" "$2" $(layer "$1") $(layer "$2")
  if [ $# -lt 6 ]; then
    echo "in no layer"
  elif [ "$4" != "$6" ] && [ "$5" -ge "$3" ]; then
    echo "of the layer $6, not below $4"
  elif [ "$4" != "$6" ] && [ "$4" != app ] && { [ "$6" = posix ] || [ "$6" = dry_run ]; }; then
    # Above the platform only app, which puts the program together, knows what implements it.
    echo "of the layer $6, which only app may use"
  fi
}

# The rule must refuse what it is for, or the check would pass whatever the code holds.
for sample in "base/text.cpp core/program.h" "platform/ui.h platform/posix/errno_table.h" \
              "platform/dry_run/a.cpp platform/posix/b.h" "faces/qt/a.cpp faces/console/b.h" \
              "core/a.cpp app/run_program.h" "core/a.cpp tests/support/b.h" \
              "core/a.cpp platform/posix/b.h" "faces/qt/a.cpp platform/dry_run/b.h" \
              "core/script/a.cpp core/models/main/main_window_behaviour.h"; do
  if [ -z "$(against $sample)" ]; then
    echo "check_layers.sh: the rule lets through: $sample" >&2
    exit 2
  fi
done
for sample in "core/a.cpp core/b.h" "app/a.cpp base/text.h" "platform/posix/a.cpp platform/ui.h" \
              "core/script/a.cpp core/models/main/main_window_states.h" \
              "app/a.cpp platform/posix/b.h"; do
  if [ -n "$(against $sample)" ]; then
    echo "check_layers.sh: the rule refuses: $sample" >&2
    exit 2
  fi
done

faults=0
for file in $(find base platform core faces app \( -name '*.h' -o -name '*.cpp' \) | sort); do
  for header in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
    why=$(against "$file" "$header")
    if [ -n "$why" ]; then
      echo "$file: includes $header, $why" >&2
      faults=$((faults + 1))
    fi
  done
done
if [ "$faults" -ne 0 ]; then
  echo "$faults includes against the layers" >&2
  exit 1
fi
# The build's record that the check ran on these sources.
if [ -n "$stamp" ]; then : >"$stamp"; fi
