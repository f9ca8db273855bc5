#!/bin/sh
# Builds the release configuration, registers the deliverables in the machine
# root named by QUOR_ROOT (default ~/.local/share/quor) and runs the system on
# the demonstration chassis.
set -eu
cd "$(dirname "$0")"
scripts/install-deps
cmake --preset release >&2
cmake --build --preset release >&2
build=$(pwd)/build/release
QUOR_ROOT=${QUOR_ROOT:-$HOME/.local/share/quor}
QUOR_MODULE_DIR=$build/lib
export QUOR_ROOT QUOR_MODULE_DIR
mkdir -p "$QUOR_ROOT"
echo "Machine root: $QUOR_ROOT"

# Every in-process server registers its classes and type libraries itself.
for module in platform_xml outside_event_log outside_unit_converter outside_config_store Cindral Lindrel Namorel Wendril; do
  library=$build/lib/lib$module.so
  [ -e "$library" ] || continue
  if "$build/bin/quor-regsvr" "$library" >/dev/null; then
    echo "Registered $module"
  else
    echo "Could not register $module" >&2
    exit 1
  fi
done

# The remote-control executive is not part of this build yet; what runs so
# far is the platform layer and the deliverables registered above.
echo "The executive is not part of this build yet; ./test.sh runs what exists."
