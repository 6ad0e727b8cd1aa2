#!/usr/bin/env bash
# The Debian package: cpack builds it from the build tree; its control fields
# (version, maintainer, description, dependencies from the shared libraries
# the binaries use) and its file list are read with dpkg-deb; unpacked with
# dpkg-deb -x into a temporary root, its tarnex converts the example exactly
# as the build's tarnex does.
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build="$1" source="$2" version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package_test: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/pkg/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "not one .deb in $work/pkg: ${debs[*]}"
deb="${debs[0]}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarnex ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[[ "$(field Description)" == *TX3* ]] || fail "Description does not say what it does: $(field Description)"
depends="$(field Depends)"
for lib in libc6 libstdc++6; do
  [[ "$depends" == *"$lib "* || "$depends" == *"$lib" ]] || fail "Depends lacks $lib: $depends"
done

listing="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/tarnex ./usr/bin/tx3check ./usr/bin/tarnex-batch ./usr/share/man/man1/tarnex.1 \
  ./usr/share/bash-completion/completions/tarnex ./usr/share/doc/tarnex/LICENSE; do
  grep -q " $f\$" <<<"$listing" || fail "$f not in the package:
$listing"
done

dpkg-deb -x "$deb" "$work/root"
mkdir "$work/packaged" "$work/built"
for d in packaged built; do cp "$source/examples/house.dxf" "$work/$d/"; done
(cd "$work/packaged" && "$work/root/usr/bin/tarnex" house.dxf >stdout 2>stderr) ||
  fail "the packaged tarnex failed: $(cat "$work/packaged/stderr")"
(cd "$work/built" && "$build/tarnex" house.dxf >stdout 2>stderr) || fail "the build's tarnex failed"
for f in HOUSE.TX3 stdout stderr; do
  cmp "$work/built/$f" "$work/packaged/$f" || fail "$f of the packaged tarnex differs"
done
"$work/root/usr/bin/tx3check" "$work/packaged/HOUSE.TX3" || fail "the packaged tx3check refuses HOUSE.TX3"
echo "package_test: $(basename "$deb"), Depends: $depends"
