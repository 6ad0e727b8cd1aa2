#!/usr/bin/env bash
# The picture of the README, docs/house.svg: tx3view's iso view of
# examples/house.dxf as tarnex converts it.
#
#   readme_picture.sh check  TARNEX TX3VIEW   a fresh picture is byte for byte the one in docs/
#   readme_picture.sh update TARNEX TX3VIEW   writes a fresh picture to docs/house.svg
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
mode="${1:?usage: readme_picture.sh check|update TARNEX TX3VIEW}"
tarnex="$(realpath "${2:?usage: readme_picture.sh check|update TARNEX TX3VIEW}")"
tx3view="$(realpath "${3:?usage: readme_picture.sh check|update TARNEX TX3VIEW}")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/examples/house.dxf" "$work/"
(cd "$work" && "$tarnex" house.dxf HOUSE >/dev/null 2>&1 && "$tx3view" HOUSE.TX3 --view iso --width 800 -o house.svg)

case "$mode" in
  update) cp "$work/house.svg" "$root/docs/house.svg" ;;
  check)
    if ! cmp -s "$work/house.svg" "$root/docs/house.svg"; then
      echo "readme_picture: docs/house.svg differs from what tx3view draws now;" >&2
      echo "  regenerate it with: tests/view/readme_picture.sh update build/tarnex build/tx3view" >&2
      exit 1
    fi ;;
  *) echo "readme_picture: unknown mode $mode" >&2; exit 2 ;;
esac
