#!/usr/bin/env bash
# Removes what `make install` installed, as listed in the manifest it kept
# (build/keldo-installed.txt), and then the folders of the program's own that
# were left empty. Files someone put beside them stay.
set -euo pipefail

manifest=${1:?uso: scripts/uninstall.sh MANIFESTO}
if [ ! -f "$manifest" ]; then
    echo "uninstall: $manifest não existe; nada foi instalado por make install neste build" >&2
    exit 1
fi
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
        echo "removido: $file"
    fi
    # Only the folders that belong to the program alone.
    dir=$(dirname -- "$file")
    case "$dir" in
    */share/keldo | */share/keldo/*) rmdir -p --ignore-fail-on-non-empty -- "$dir" 2>/dev/null || true ;;
    esac
done <"$manifest"
rm -f -- "$manifest"
