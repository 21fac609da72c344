#!/bin/bash
# The shipped set-up in a test's folder WORK: the server as scripts/install-server.sh
# installs it (WORK/server) and the configuration folder as
# tools/mapdata/install_catalogue.sh fills it (WORK/cfg, its files only: the test names the
# folder to the server itself). BUILD_DIR names the build.
#
#     shipped_setup.sh WORK
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
WORK="${1:?usage: shipped_setup.sh WORK}"
rm -rf "$WORK/server" "$WORK/cfg"
bash "$ROOT/scripts/install-server.sh" "$WORK/server"
bash "$ROOT/tools/mapdata/install_catalogue.sh" --files-only "$ROOT/data" "$WORK/cfg"
