#!/usr/bin/env bash
# Installs the Debian package named by $1 into this system with apt-get, runs
# /usr/bin/genzov end to end, then removes the package (an override file made
# beside the program stays) and purges it (the override file goes). For CI, as
# root. Leaves alone a system that already has a genzov package, /usr/bin/genzov
# or /usr/bin/genzov.rc.
set -euo pipefail
deb=$(realpath "$1")
cd "$(dirname "$0")/.."

if dpkg-query -W -f='${Status}' genzov 2>/dev/null | grep -q "ok installed\|config-files" ||
  [ -e /usr/bin/genzov ] || [ -e /usr/bin/genzov.rc ]; then
  echo "genzov is already installed here; the package is not installed over it"
  exit 1
fi
override=/usr/bin/genzov.rc
remove() {
  if dpkg-query -W genzov >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq genzov >/dev/null
  fi
  # Made here (there was none before): gone even when the purge did not get to it.
  rm -f "$override"
}
trap remove EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
python3 - <<'PYTHON'
# The packaged program is stripped: its banner, string table and containers
# must still be those of the built one.
import os, subprocess, sys, tempfile
sys.path.insert(0, "tests/e2e")
from genzov_harness import BANNER, read_container

with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "game.properties"), "w") as f:
        f.write("name = Star Harbor\nvendor = Plim Works\ntype = adventure\n")
    run = subprocess.run(["/usr/bin/genzov", "-ogame.zov", "game.properties"], cwd=work, capture_output=True)
    assert (run.returncode, run.stderr) == (0, BANNER), run
    with open(os.path.join(work, "game.zov"), "rb") as f:
        records = read_container(f.read())
    assert records == [(b"name", b"Star Harbor"), (b"type", b"adventure"), (b"vendor", b"Plim Works")], records
    if os.path.exists("/usr/bin/zovdump"):
        checked = subprocess.run(["/usr/bin/zovdump", "--check", "game.zov"], cwd=work, capture_output=True)
        assert checked.returncode == 0 and checked.stdout.startswith(b"game.zov: OK ("), checked
    if os.path.exists("/usr/bin/zovlint"):
        linted = subprocess.run(["/usr/bin/zovlint", "-Werror", "game.properties"], cwd=work, capture_output=True)
        assert (linted.returncode, linted.stdout) == (0, b""), linted
dump = subprocess.run(["/usr/bin/genzov", "-sd"], capture_output=True, env={"LC_ALL": "C.UTF-8"})
with open("resources/strings.ja.txt", "rb") as f:
    assert dump.stdout == f.read(), dump
for path in ["/usr/share/man/man1/genzov.1.gz", "/usr/share/doc/genzov/copyright", "/usr/share/genzov/strings.en.txt",
             "/usr/share/bash-completion/completions/genzov"]:
    assert os.path.isfile(path), path
PYTHON
echo "installed $(dpkg-query -W -f='${Package} ${Version}' genzov), ran /usr/bin/genzov; removing it"

# The override file the README tells people to make: kept by a removal, gone
# after the purge.
cp /usr/share/genzov/strings.en.txt "$override"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq genzov >/dev/null
if [ ! -f "$override" ] || [ -e /usr/bin/genzov ]; then
  echo "removing the package did not keep $override alone or left /usr/bin/genzov" >&2
  exit 1
fi
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq genzov >/dev/null
if [ -e "$override" ]; then
  echo "purging the package left $override behind" >&2
  exit 1
fi
echo "removing kept $override, purging removed it"
