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
exec "$root/build/bin/korvex" --dir "$dir" "${args[@]}"
