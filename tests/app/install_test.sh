#!/usr/bin/env bash
# `make install` into a DESTDIR: every file a desktop user needs lands where
# the desktop looks for it, the launcher passes desktop-file-validate, the
# installed programs run and find the translation fallback beside them, and
# the uninstall removes it all again.
set -euo pipefail
build=$1
dest=$(mktemp -d /tmp/keldo-install.XXXXXX)
trap 'rm -rf "$dest"' EXIT
fail() { echo "FALHOU: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr/local >"$dest.log" 2>&1 ||
    { cat "$dest.log"; rm -f "$dest.log"; fail "cmake --install"; }
rm -f "$dest.log"
# As make install keeps it: CMake's manifest leaves DESTDIR out.
sed "s|^|$dest|" "$build/install_manifest.txt" >"$dest/manifest"
root=$dest/usr/local
for f in bin/keldo bin/keldoctl share/applications/keldo.desktop \
    share/icons/hicolor/scalable/apps/keldo.svg share/icons/hicolor/48x48/apps/keldo.png \
    share/icons/hicolor/256x256/apps/keldo.png share/keldo/translations/qtbase_pt_BR.qm; do
    [ -s "$root/$f" ] || fail "falta $f"
done
[ -x "$root/bin/keldo" ] && [ -x "$root/bin/keldoctl" ] || fail "programas sem permissão de execução"

command -v desktop-file-validate >/dev/null || fail "desktop-file-validate ausente (desktop-file-utils)"
desktop-file-validate "$root/share/applications/keldo.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=keldo' "$root/share/applications/keldo.desktop" || fail "linha Exec"
grep -qx 'Icon=keldo' "$root/share/applications/keldo.desktop" || fail "linha Icon"
grep -qx 'Categories=Office;' "$root/share/applications/keldo.desktop" || fail "Categories"

# The PNGs are the sizes their folders say (IHDR width and height).
for side in 48 256; do
    size=$(od -An -tu1 -j16 -N8 "$root/share/icons/hicolor/${side}x${side}/apps/keldo.png" |
        awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$size" = "${side}x${side}" ] || fail "keldo.png de ${side}x${side} tem $size"
done
grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/keldo.svg" || fail "SVG"

"$root/bin/keldo" --version | grep -q 'keldo (Cronalto)' || fail "keldo --version"
"$root/bin/keldoctl" --version | grep -q 'keldoctl (Cronalto)' || fail "keldoctl --version"

# Uninstall: nothing of ours is left, and no folder of the program's own.
"$(dirname "$0")/../../scripts/uninstall.sh" "$dest/manifest" >/dev/null
left=$(find "$dest/usr" -type f | head -n 5)
[ -z "$left" ] || fail "restou após a desinstalação: $left"
[ ! -d "$root/share/keldo" ] || fail "restou share/keldo"
echo "instalação e desinstalação conferidas"
