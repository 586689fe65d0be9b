#!/usr/bin/env bash
# Checks a built package without installing it: its files are where a Debian system expects
# them, its dependencies are computed, and the extracted programs answer --version and --help.
set -euo pipefail
deb=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
fail() { echo "check-package: $*" >&2; exit 1; }
for f in usr/bin/korva-lumeca usr/bin/korva-controller-sim usr/bin/korva-sample-event \
  usr/share/applications/korva-lumeca.desktop etc/xdg/autostart/korva-lumeca.desktop \
  usr/lib/systemd/user/korva-lumeca.service usr/share/man/man1/korva-lumeca.1 \
  usr/share/doc/korva-lumeca/korva-lumeca.ini.example usr/share/doc/korva-lumeca/operating.md; do
  [ -e "$tree/$f" ] || fail "missing /$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libmariadb3 libwmf libemf2svg fonts-urw-base35 fonts-dejavu-core; do
  case "$depends" in *"$d"*) ;; *) fail "Depends lacks $d: $depends" ;; esac
done
version=$(dpkg-deb -f "$deb" Version)
out=$("$tree/usr/bin/korva-lumeca" --version) || fail "--version failed"
[ "$out" = "korva-lumeca $version" ] || fail "--version says '$out', the package is $version"
"$tree/usr/bin/korva-lumeca" --help | grep -q -- "--check" || fail "--help lists no --check"
"$tree/usr/bin/korva-controller-sim" --help >/dev/null || fail "the simulator's --help failed"
echo "check-package: $(basename "$deb") is complete; Depends: $depends"
