#!/bin/sh
# Builds the release configuration and runs the system on the demonstration
# chassis, in the machine root named by QUOR_ROOT (default ~/.local/share/quor).
set -eu
cd "$(dirname "$0")"
scripts/install-deps
cmake --preset release >&2
cmake --build --preset release >&2
QUOR_ROOT=${QUOR_ROOT:-$HOME/.local/share/quor}
export QUOR_ROOT
mkdir -p "$QUOR_ROOT"

# The remote-control executive and the instrument servers are not built yet;
# what runs so far is the platform layer the deliverables stand on.
echo "Machine root: $QUOR_ROOT"
echo "Built platform libraries:"
for lib in build/release/lib/*.so; do
  [ -e "$lib" ] && echo "  $(basename "$lib")"
done
echo "The executive is not part of this build yet; ./test.sh runs what exists."
