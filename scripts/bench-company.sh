#!/usr/bin/env bash
# Company-level timing: a fresh company, ROWS freight notes (PORTES) imported from CSV
# through korvex-admin, then the whole company reindexed. Prints wall, user and system
# seconds of each step.
#
#   scripts/bench-company.sh [ROWS]        (default 1000000)
#   BUILD=build-perf scripts/bench-company.sh
#   ADMIN=/path/to/korvex-admin scripts/bench-company.sh   times that program as it is
#   KORVEX_BENCH_DIR=/tmp/co scripts/bench-company.sh   keeps the company there; a
#       second run on the same folder only times the reindex
set -euo pipefail

ROWS=${1:-1000000}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-perf}
[[ $BUILD = /* ]] || BUILD=$ROOT/$BUILD
if [ -z "${ADMIN:-}" ]; then
  cmake --build "$BUILD" --target korvex-admin >/dev/null
  ADMIN=$BUILD/bin/korvex-admin
fi
if [ -n "${KORVEX_BENCH_DIR:-}" ]; then
  WORK=$KORVEX_BENCH_DIR
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d /tmp/korvex-company-bench.XXXXXX)
  trap 'rm -rf "$WORK"' EXIT
fi

timed() {
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s wall, %U s user, %S s sys, %M KB max" "$@"
}

if [ -f "$WORK/imported" ]; then
  timed "reindex company 99" "$ADMIN" --dir "$WORK" reindex 99 2>&1 | tail -1
  exit 0
fi

"$ADMIN" --dir "$WORK" --yes create 99 "PRUEBAS DE VELOCIDAD" >"$WORK/create.log" 2>&1 || { cat "$WORK/create.log"; exit 1; }

# Rows shaped like real freight notes: rising note numbers, a year of dates, a few
# hundred customers, places and trucks.
awk -v rows="$ROWS" 'BEGIN {
  srand(7);
  print "NUMERO,PERIODO,NALBARAN,PALBARAN,FALBARAN,SERIEF,CAMION,REMOLQUE,CONDUCTOR,CODCLI,ORIGEN,DESTINO,MATERIAL,UNDS,PRECIO,TOTAL";
  for (i = 1; i <= rows; i++) {
    d = int(rand() * 365); m = int(d / 31) + 1; day = d % 28 + 1;
    printf "%06d,24,%06d,24,%02d/%02d/2024,A,%04d,%04d,%06d,%06d,%06d,%06d,PALETS %d,%d,%.2f,%.2f\n",
      int(i / 3) + 1, i % 1000000, day, m, int(rand() * 40), int(rand() * 40), int(rand() * 60),
      int(rand() * 500), int(rand() * 300), int(rand() * 300), int(rand() * 50), int(rand() * 30),
      rand() * 1000, rand() * 10000;
  }
}' > "$WORK/portes.csv"

timed "import $ROWS PORTES" "$ADMIN" --dir "$WORK" import 99 PORTES "$WORK/portes.csv" 2>&1 | grep -v '^\s*[0-9]*\s*$' | tail -2
touch "$WORK/imported"
rm -f "$WORK/portes.csv"
timed "reindex company 99" "$ADMIN" --dir "$WORK" reindex 99 2>&1 | tail -1
ls -la "$WORK" | grep -i portes
