#!/usr/bin/env bash
# Installs the Debian package named by $1 into this system with apt-get, runs
# /usr/bin/genzov end to end and removes the package again. For CI, as root.
# Leaves alone a system that already has a genzov package or /usr/bin/genzov.
set -euo pipefail
deb=$(realpath "$1")
cd "$(dirname "$0")/.."

if dpkg-query -W -f='${Status}' genzov 2>/dev/null | grep -q "install ok installed" || [ -e /usr/bin/genzov ]; then
  echo "genzov is already installed here; the package is not installed over it"
  exit 1
fi
scratch=$(mktemp -d)
remove() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq genzov >/dev/null
  rm -rf "$scratch"
}
trap remove EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
printf 'name = Star Harbor\nvendor = Plim Works\ntype = adventure\n' >"$scratch/game.properties"
(cd "$scratch" && /usr/bin/genzov -ogame.zov game.properties >listing.txt 2>banner.txt)
grep -qx "Gen Zov ver.* rel.*" "$scratch/banner.txt"
python3 - "$scratch/game.zov" <<'PYTHON'
import sys
sys.path.insert(0, "tests/e2e")
from genzov_harness import read_container
with open(sys.argv[1], "rb") as f:
    records = read_container(f.read())
assert records == [(b"name", b"Star Harbor"), (b"type", b"adventure"), (b"vendor", b"Plim Works")], records
PYTHON
test -f /usr/share/man/man1/genzov.1.gz
test -f /usr/share/doc/genzov/copyright
echo "installed $(dpkg-query -W -f='${Package} ${Version}' genzov), ran /usr/bin/genzov, removing it"
