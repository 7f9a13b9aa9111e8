#!/usr/bin/env bash
# Plays the demo: the engine (build/tessel) runs the demo game's scripts from build/demo, in a
# window when there is a display, headless otherwise.
set -euo pipefail
build=${1:-build}
game="$build/demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  cd "$game" && exec "../tessel"
fi
echo "run-demo: no display, playing the demo headless (close it with Ctrl-C)"
cd "$game" && TESSEL_HOST=headless exec "../tessel"
