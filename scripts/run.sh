#!/usr/bin/env bash
# Builds and starts Korvex. The data folder is --dir DIR, else $KORVEX_DATA,
# else datos/ beside the checkout (created when missing).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${KORVEX_DATA:-$root/datos}"
args=()
while (($#)); do
  case "$1" in
    --dir) dir="$2"; shift 2 ;;
    --dir=*) dir="${1#--dir=}"; shift ;;
    *) args+=("$1"); shift ;;
  esac
done
"$root/scripts/build.sh"
mkdir -p "$dir"
# A data folder without any company: offer the demo company, but only to a person at
# a terminal (a script or a desktop launcher gets the empty folder as it is).
if [[ -z "$(find "$dir" -maxdepth 1 -iname 'config*.dbf' -print -quit)" && -t 0 ]]; then
  read -r -p "¿Crear la empresa de demostración 99? [S/n] " answer || answer=n
  case "${answer:-s}" in
    [SsYy]*) "$root/build/bin/korvex-admin" --dir "$dir" demo 99 || echo "No se pudo crear la empresa de demostración." >&2 ;;
  esac
fi
exec "$root/build/bin/korvex" --dir "$dir" "${args[@]}"
