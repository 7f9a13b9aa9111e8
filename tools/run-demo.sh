#!/usr/bin/env bash
# Plays the demo: in a window when there is a display, headless otherwise. Until the scripts
# have the sprite builtins, the demo's scene is set up by demo_scene (demo/scene/main.cpp); the
# demo game's scripts run with the engine itself: build/tessel from build/demo.
set -euo pipefail
build=${1:-build}
game="$build/demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  cd "$game" && exec "../demo_scene"
fi
echo "run-demo: no display, playing the demo headless (close it with Ctrl-C)"
cd "$game" && TESSEL_HOST=headless exec "../demo_scene"
