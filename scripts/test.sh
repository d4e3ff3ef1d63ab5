#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen; each test starts
# its own sandbox marketplace on 127.0.0.1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# Chromium refuses its sandbox as root: switch it off then, and only then.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
