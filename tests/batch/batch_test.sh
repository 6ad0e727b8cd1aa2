#!/usr/bin/env bash
# tarnex-batch on a few corpus drawings: two named house.dxf in different
# folders, an upper-case .DXF, a binary drawing that fails and a drawing with
# continuation files named by itself. Every output, log and report must be
# those of tarnex run by hand on the drawing; the table and the failures are
# compared in full. Then the refusals: drawings that would share an output
# folder, and wrong command lines.
#   batch_test.sh TARNEX_BATCH TARNEX CORPUS   (TARNEX_CORPUS, when set, names the corpus instead)
set -euo pipefail
batch="$(realpath "$1")"
export TARNEX="$(realpath "$2")"
corpus="${TARNEX_CORPUS:-$3}"  # the corpus folder; TARNEX_CORPUS overrides it as for the other corpus tests
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "batch_test: $*" >&2
  exit 1
}
cd "$work"

mkdir -p tree/a tree/b/c
cp "$(dirname "$batch")/../examples/house.dxf" tree/a/house.dxf
cp "$corpus/r2_6_ac1003_lines_arcs.dxf" tree/a/LINES.DXF
cp "$corpus/r2_6_ac1003_dimensions.dxf" tree/b/house.dxf
cp "$corpus/r12_twin_binary.dxf" tree/b/c/twin_binary.dxf
cp "$corpus/floorplan_r2004_147blocks.dxf" floorplan.dxf
mods=(-t 0.01 -s FONT.DT3)

rc=0
"$batch" -j 3 -o out -- "${mods[@]}" tree floorplan.dxf >table 2>failures || rc=$?
[ "$rc" = 1 ] || fail "status $rc, not 1, with a drawing that fails"

# Each drawing against tarnex by hand, in a folder of its own.
check_drawing() {  # drawing, output folder, status
  local drawing="$1" dir="out/$2" want="$3" hand="$work/hand/$2" status=0
  mkdir -p "$hand"
  cp "$drawing" "$hand/"
  (cd "$hand" && "$TARNEX" "${mods[@]}" "$(basename "$drawing")" >.stdout 2>.stderr </dev/null) || status=$?
  [ "$status" = "$want" ] || fail "$drawing: tarnex by hand gave status $status, not $want"
  [ -d "$dir" ] || fail "$dir not made"
  # The same TX3 files, byte for byte.
  [ "$(cd "$hand" && ls -- *.TX3 2>/dev/null)" = "$(cd "$dir" && ls -- *.TX3 2>/dev/null)" ] ||
    fail "$dir: TX3 files $(ls "$dir"), by hand $(ls "$hand")"
  for f in "$hand"/*.TX3; do
    [ -f "$f" ] || continue
    cmp "$f" "$dir/$(basename "$f")" || fail "$dir/$(basename "$f") differs from tarnex by hand"
  done
  cmp "$hand/.stdout" "$dir/tarnex.out" || fail "$dir/tarnex.out differs from the standard output by hand"
  cmp "$hand/.stderr" "$dir/tarnex.log" ||
    fail "$dir/tarnex.log differs from the standard error by hand"
}
check_drawing tree/a/house.dxf a/house 0
check_drawing tree/a/LINES.DXF a/LINES 0
check_drawing tree/b/house.dxf b/house 0
check_drawing tree/b/c/twin_binary.dxf b/c/twin_binary 1
check_drawing floorplan.dxf floorplan 0
[ "$(find out -name tarnex.log | wc -l)" = 5 ] || fail "not five logs: $(find out -name tarnex.log)"

expected_table="drawing                   status  TX3 files  skipped types
tree/a/LINES.DXF               0          1  -
tree/a/house.dxf               0          1  SOLID
tree/b/c/twin_binary.dxf       1          0  -
tree/b/house.dxf               0          1  SOLID
floorplan.dxf                  0          2  LWPOLYLINE, LEADER, MTEXT, HATCH, VIEWPORT, ATTDEF, ATTRIB"
[ "$(cat table)" = "$expected_table" ] || fail "table:
$(cat table)
not:
$expected_table"
expected_failures="tarnex-batch: 1 of 5 drawings failed:
  tree/b/c/twin_binary.dxf (see $work/out/b/c/twin_binary/tarnex.log)"
[ "$(cat failures)" = "$expected_failures" ] || fail "failures:
$(cat failures)"

# Again with one job and without modifiers: the same table shape, status 0
# when nothing fails, and outputs of the earlier run in the folder removed.
# Folders are named relative to the folder given.
cp -r out/a out2
touch out2/house/HOUSE7.TX3
"$batch" -j 1 -o out2 tree/a >table2 || fail "status $? for drawings that all convert"
[ ! -e out2/house/HOUSE7.TX3 ] || fail "an earlier run's TX3 file was left in out2/house"
! grep -q 'FONT.DT3' out2/house/HOUSE.TX3 || fail "the second run kept the first run's symbol file"
[ "$(cat table2)" = "drawing           status  TX3 files  skipped types
tree/a/LINES.DXF       0          1  -
tree/a/house.dxf       0          1  SOLID, TEXT" ] || fail "second table:
$(cat table2)"

# Refusals, before anything is converted.
refused() {  # expected message part, arguments...
  local want="$1" rc=0
  shift
  "$batch" -o refused "$@" >/dev/null 2>err || rc=$?
  [ "$rc" = 2 ] || fail "[$*]: status $rc, not 2"
  grep -qF -- "$want" err || fail "[$*]: message $(cat err), not $want"
  [ ! -e refused ] || [ -z "$(find refused -type f)" ] || fail "[$*]: files written"
}
refused "tree/a/house.dxf and tree/b/house.dxf would both be written to refused/house" tree/a/house.dxf tree/b/house.dxf
refused "tree/a/LINES.DXF and tree/a/LINES.DXF would both be written to refused/LINES" tree/a tree/a/LINES.DXF
refused "Usage: tarnex-batch"
refused "Usage: tarnex-batch" -x tree
refused "-j needs a positive number" -j 0 tree
refused "nothere: no such drawing or folder" nothere
echo "batch_test: 5 drawings converted as by hand, the refusals refused"
