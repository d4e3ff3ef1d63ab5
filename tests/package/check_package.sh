#!/usr/bin/env bash
# Builds the .deb from a build tree with cpack (from what that tree has built: nothing
# is compiled again) and checks it as an installed system would see it: its files
# and dependencies, its desktop entry, and its launcher starting the program in the
# user's configuration directory under a virtual X server.
# Usage: check_package.sh <build directory>
set -euo pipefail
build="$(cd "$1" && pwd)"
# Chromium refuses its sandbox as root: switch it off then, and only then.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
work="$(mktemp -d)"
app="" xserver=""
cleanup() {
  [ -n "$app" ] && kill -9 "$app" 2>/dev/null || true
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Polls a condition every 0.1 s until it holds or the limit (in seconds) passes.
wait_for() {
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  "$@"
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack did not build the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb="${debs[0]}"
echo "built $(basename "$deb")"

# The files, with the programs executable.
listing="$(dpkg-deb -c "$deb")"
expected=(
  "-rwxr-xr-x ./usr/bin/qorvix"
  "-rwxr-xr-x ./usr/bin/qorvix-launcher"
  "-rw-r--r-- ./usr/share/applications/qorvix.desktop"
  "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/qorvix.svg"
)
for size in 16 24 32 48 64 128 256; do
  expected+=("-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/qorvix.png")
done
for entry in "${expected[@]}"; do
  awk '{print $1, $NF}' <<<"$listing" | grep -qxF -- "$entry" || fail "the package lacks $entry"$'\n'"$listing"
done

# The dependencies: the linked libraries' packages, the CJK font, Qt's translations, its WebP
# reader and its SQLite driver.
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in "fonts-wqy-microhei | fonts-noto-cjk" "qt6-translations-l10n" "qt6-image-formats-plugins" "libqt6sql6-sqlite" \
              "libqt6webenginewidgets6 " \
              "libqt6widgets6 " "libcurl4 " "libc6 "; do
  grep -qF -- "$needed" <<<"$depends, " || fail "Depends lacks '$needed': $depends"
done

dpkg -x "$deb" "$work/root"
bin="$work/root/usr/bin"
version="$(env -i PATH=/usr/bin:/bin "$bin/qorvix" --version)"
[ "$version" = "Morvane Pictrel $(dpkg-deb -f "$deb" Version)" ] \
  || fail "the program says '$version', the package $(dpkg-deb -f "$deb" Version)"

# The desktop entry: valid, and what it names is in the package.
entry="$work/root/usr/share/applications/qorvix.desktop"
report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
field() { sed -n "s/^$1=//p" "$entry"; }
[ -x "$bin/$(field Exec)" ] || fail "Exec=$(field Exec) is not a program of the package"
[ -f "$work/root/usr/share/icons/hicolor/scalable/apps/$(field Icon).svg" ] || fail "Icon=$(field Icon) is not in the package"
for key in "Name" "Name\[zh_CN\]" "Comment" "Categories" "StartupWMClass"; do
  [ -n "$(field "$key")" ] || fail "the entry has no $key"
done

# The launcher, with no display: --version answers, and the configuration directory
# is made where the base-directory rules put it (XDG_CONFIG_HOME, else ~/.config).
for case in xdg home; do
  home="$work/home-$case"
  mkdir -p "$home"
  if [ $case = xdg ]; then
    dir="$work/config-$case/MorvanePictrel"
    out="$(env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$work/config-$case" "$bin/qorvix-launcher" --version)"
  else
    dir="$home/.config/MorvanePictrel"
    out="$(env -i PATH=/usr/bin:/bin HOME="$home" "$bin/qorvix-launcher" --version)"
  fi
  [ "$out" = "Morvane Pictrel 1.2" ] || fail "launcher ($case) printed '$out'"
  [ -d "$dir" ] || fail "launcher ($case) did not make $dir"
  [ "$(stat -c %a "$dir")" = 700 ] || fail "$dir is open to others: $(stat -c %a "$dir")"
done

# Started as from the menu, on a virtual X server: the program runs from the unpacked
# tree in the configuration directory, its window has the entry's StartupWMClass,
# and on a session's end request it saves cfg.ini there.
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xserver=$!
wait_for 30 test -s "$work/display" || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
display=":$(head -n1 "$work/display")"
config="$work/menu-config/MorvanePictrel"
mkdir -p "$config"
printf '[hosts]\r\nservice=127.0.0.1:9\r\nupdate=127.0.0.1:9\r\n' >"$config/cfg.ini" # nothing leaves the machine
(
  cd "$work"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  export DISPLAY="$display" HOME="$work/home-xdg" XDG_CONFIG_HOME="$work/menu-config" XDG_DATA_HOME="$work/menu-data"
  exec "$bin/qorvix-launcher"
) >"$work/app.log" 2>&1 &
app=$!
runs_program() { [ "$(readlink "/proc/$app/exe" 2>/dev/null)" = "$bin/qorvix" ]; }
wait_for 30 runs_program || fail "the launcher did not start the program"
[ "$(readlink "/proc/$app/cwd")" = "$config" ] || fail "working directory $(readlink "/proc/$app/cwd"), not $config"

window_class() {
  local id
  for id in $(xwininfo -display "$display" -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "Morvane Pictrel.*/\1/p'); do
    xprop -display "$display" -id "$id" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p'
  done
}
has_window() { [ -n "$(window_class)" ]; }
shown_or_ended() { has_window || ! kill -0 "$app" 2>/dev/null; }
wait_for 90 shown_or_ended
has_window || { cat "$work/app.log" >&2; fail "no program window appeared"; }
[ "$(window_class)" = "$(field StartupWMClass)" ] || fail "window class '$(window_class)', entry '$(field StartupWMClass)'"

kill -TERM "$app"
code=0
wait "$app" || code=$?
app=""
[ $code -eq 0 ] || { cat "$work/app.log" >&2; fail "the program ended with $code"; }
grep -q "my_line=" "$config/cfg.ini" || fail "cfg.ini was not saved in $config"
echo "package checked: $(basename "$deb")"
