#!/bin/sh
# The main job: installs what is missing, builds, loads the plug-in into the project's host and
# prints the catalogue it registers with a 5.0 host.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" >/dev/null
"$here/bin/kpx" catalogue --host-version 5.0
