#!/usr/bin/env bash
# Takes the pictures of the windows again, of an example tree made for them, under an X
# server with a window manager: at scale 1 into docs/ (the guide and the README show
# those), and at scale 2 into build/screenshots-scale2/ to be looked at.
#   tools/screenshots.sh [BUILD_DIRECTORY]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" --target mivex_screenshots
work="$(mktemp -d)"
trap 'kill "${wm_pid:-}" "${x_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 9 -nolisten tcp -screen 0 1280x1024x24 9>"$work/display" 2>/dev/null &
x_pid=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
mkfifo "$work/wm-ready"
openbox --startup "sh -c 'echo up > $work/wm-ready'" >/dev/null 2>&1 &
wm_pid=$!
read -r _ < "$work/wm-ready"

mkdir -p "$build/screenshots-scale2"
QT_QPA_PLATFORM=xcb "$build/mivex_screenshots" docs "$work/example" "$PWD/docs/MIVEXWIN.HLP"
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$build/mivex_screenshots" "$build/screenshots-scale2" \
  "$work/example" "$PWD/docs/MIVEXWIN.HLP"
echo "pictures: docs/*.png (scale 1), $build/screenshots-scale2/*.png (scale 2)"
