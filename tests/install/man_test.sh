#!/usr/bin/env bash
# The man pages: groff formats each without a warning, and each names the
# project's version in its title line.
#   man_test.sh GROFF MANDIR VERSION
set -uo pipefail
groff="$1" mandir="$2" version="$3"
bad=0
pages=("$mandir"/*.1)
[ -f "${pages[0]}" ] || { echo "man_test: no man pages in $mandir" >&2; exit 1; }
for page in "${pages[@]}"; do
  warnings="$("$groff" -man -ww -z "$page" 2>&1)"
  if [ -n "$warnings" ]; then
    echo "man_test: $page:" >&2
    echo "$warnings" >&2
    bad=1
  fi
  if ! grep -q "^\.TH .* \"tarnex $version\" " "$page"; then
    echo "man_test: $page: title line does not name tarnex $version" >&2
    bad=1
  fi
done
[ "$bad" = 0 ] && echo "man_test: ${#pages[@]} pages clean"
exit "$bad"
