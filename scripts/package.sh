#!/usr/bin/env bash
# Builds the Debian package build-package/korva-lumeca_<version>_amd64.deb from the build tree,
# then checks it: the extracted programs answer --version and --help.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
BUILD_DIR=${KORVA_BUILD_DIR:-build}
OUT=${KORVA_PACKAGE_DIR:-build-package}
rm -rf "$OUT"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$OUT" >/dev/null
deb=$(ls "$OUT"/korva-lumeca_*_amd64.deb)
bash scripts/check-package.sh "$deb"
echo "package: $deb"
