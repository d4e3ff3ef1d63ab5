#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the demo and the package need,
# and the Chinese locales the tests run the program under; skips what is there.
set -euo pipefail
# dpkg and locale-gen live in the sbin folders, which a bare PATH (env -i, cron) lacks.
export PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin"

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-webengine-dev qt6-qpa-plugins libgl-dev
  libcurl4-openssl-dev libssl-dev libgtest-dev
  python3 xvfb xauth fonts-wqy-microhei ca-certificates locales
  qt6-translations-l10n
  # Watches: a private session bus for the notification tests (dbus-daemon).
  dbus
  dpkg-dev desktop-file-utils x11-utils
  # The by-hand test: a window manager on its X server, and the mouse and keyboard.
  openbox xdotool
  # Picture matching: OpenCV's features, geometry and (for the benchmark's comparison)
  # perceptual hash; libopencv-dev holds its CMake files. Qt reads WebP through the plugins.
  libopencv-dev libopencv-core-dev libopencv-imgproc-dev libopencv-features2d-dev libopencv-calib3d-dev
  libopencv-flann-dev libopencv-contrib-dev qt6-image-formats-plugins
  # The case book: Qt SQL's SQLite driver (a package of its own) and Qt Charts for its chart.
  libqt6sql6-sqlite qt6-charts-dev
)
# As /etc/locale.gen spells them; `locale -a` lists them as zh_CN.utf8, zh_CN.gb18030.
locales=("zh_CN.UTF-8 UTF-8" "zh_CN.GB18030 GB18030")

# Runs a command as root: directly when we are root, else through sudo (if any).
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    return 1
  fi
}
can_be_root() { [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; }

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if ! can_be_root; then
    echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
  fi
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

normalised() { # zh_CN.UTF-8 -> zh_cn.utf8, the way `locale -a` lists a locale
  printf '%s' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/-//g'
}
available=$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | sed 's/-//g')
missing_locales=()
for entry in "${locales[@]}"; do
  name=${entry%% *}
  grep -qxF "$(normalised "$name")" <<<"$available" || missing_locales+=("$entry")
done
[ ${#missing_locales[@]} -eq 0 ] && exit 0

echo "Generating locales: ${missing_locales[*]%% *}"
generate_locales() {
  for entry in "${missing_locales[@]}"; do
    # Uncomment the entry in /etc/locale.gen, or add it, so later locale-gen runs keep it.
    if grep -qE "^[[:space:]]*#?[[:space:]]*${entry//./\\.}[[:space:]]*$" /etc/locale.gen 2>/dev/null; then
      as_root sed -i -E "s/^[[:space:]]*#?[[:space:]]*(${entry//./\\.})[[:space:]]*$/\1/" /etc/locale.gen || return 1
    else
      printf '%s\n' "$entry" | as_root tee -a /etc/locale.gen >/dev/null || return 1
    fi
  done
  as_root locale-gen
}
# Without them the tests for those locales are skipped, not failed.
if ! can_be_root || ! generate_locales; then
  echo "Could not generate the locales (this needs root or sudo); their tests will be skipped." >&2
fi
