#!/usr/bin/env bash
# `make` for a machine that has nothing installed yet (a fresh Debian 12 has
# apt and bash, but neither make nor a compiler): installs every Debian package
# the build and the tests need that is missing (scripts/install-deps.sh, as
# root or through sudo), then runs make with the same arguments:
#   ./make.sh test    builds everything and runs every test
#   ./make.sh run     builds and starts the application
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
exec make "$@"
