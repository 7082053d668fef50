#!/usr/bin/env bash
# Starts Korvex under a virtual display on a fresh test data folder, goes through a
# session (create a company, open it with a user, the users window...) and saves a PNG
# of every window on the way.
#
#   scripts/screenshots.sh [OUTPUT_FOLDER]     (default: build/screenshots)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVEX_BUILD:-$root/build}"
out="${1:-$build/screenshots}"

if ! command -v xvfb-run >/dev/null; then "$root/scripts/setup.sh"; fi
if [ ! -x "$build/bin/korvex" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target korvex
fi

data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -f "$out"/*.png
KORVEX_CONFIG="$data/puesto.ini" KORVEX_SCREENSHOTS="$out" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/korvex" --dir "$data"
echo "Capturas en $out:"
ls "$out"
