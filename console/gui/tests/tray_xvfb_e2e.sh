#!/bin/sh
# The tray icon end to end: holvane_gui on an Xvfb display with a real
# XEmbed tray host (trayer), a fresh private profile. Ctrl+Alt+H hides the
# room window; a right click on the console's icon in the tray opens the
# global menu; choosing the room's item there brings the window back.
#
#   tray_xvfb_e2e.sh HOLVANE_GUI [SCREENSHOT.png]
#
# SCREENSHOT.png gets the display with the global menu open.
#
# Exit status: 0 the window came back from the tray's menu; 1 a step failed
# (the logs are printed); 77 Xvfb, xdotool, trayer or ImageMagick is missing
# (ctest counts that as skipped).
set -u

gui=$1
shot=${2:-}
for need in Xvfb xdotool trayer import; do
  command -v "$need" >/dev/null 2>&1 || { echo "skipped: $need is not installed"; exit 77; }
done

# The profile in a short path (the single-instance socket's name has a
# length limit).
work=$(mktemp -d)
xvfb_pid=
tray_pid=
gui_pid=
cleanup() {
  [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null
  [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

fail() {
  echo "FAIL: $*"
  if [ -n "$shot" ] && [ -n "${DISPLAY:-}" ] && import -window root "$work/fail.png" 2>/dev/null; then
    mkdir -p "$(dirname "$shot")" && cp "$work/fail.png" "$shot"
  fi
  for log in gui.out gui.err tray.err; do
    echo "--- $log:"
    cat "$work/$log" 2>/dev/null
  done
  exit 1
}

# Each wait has its own deadline, and the whole run stays under a minute on
# a loaded machine: the steps are quick once the program runs.
deadline=20

# Polls a command every 0.1 s until it succeeds or the deadline passes (by
# the clock: a slow command must not stretch it).
wait_for() {
  what=$1
  shift
  until=$(($(date +%s) + deadline))
  while ! "$@"; do
    [ "$(date +%s)" -gt "$until" ] && fail "$what"
    [ -n "$gui_pid" ] && ! kill -0 "$gui_pid" 2>/dev/null && fail "holvane_gui exited; waiting for: $what"
    sleep 0.1
  done
}

mkdir -p "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work"
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
export HOLVANE_DEV_STALE_COPIES_BELOW="$work/no-copies"

# Xvfb picks a free display and writes its number to fd 3; two servers
# starting at once can pick the same one, so start again until ours answers.
attempt=0
while :; do
  attempt=$((attempt + 1))
  rm -f "$work/display"
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  display=
  read -r display <"$work/display"
  if [ -n "$display" ] && kill -0 "$xvfb_pid" 2>/dev/null && DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1 &&
     kill -0 "$xvfb_pid" 2>/dev/null; then
    break
  fi
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  [ $attempt -ge 5 ] && { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  sleep 0.2
done
export DISPLAY=":$display"

# The tray host first: Qt looks for the tray when the icon is made.
trayer --edge top --align right --widthtype request --height 32 --SetDockType false --SetPartialStrut false \
  >/dev/null 2>"$work/tray.err" &
tray_pid=$!
tray_window=
tray_up() {
  kill -0 "$tray_pid" 2>/dev/null || fail "trayer exited"
  tray_window=$(xdotool search --onlyvisible --pid "$tray_pid" 2>/dev/null | head -n 1)
  [ -n "$tray_window" ]
}
wait_for "trayer showed no window" tray_up

HOLVANE_DEV_STARTUP=report "$gui" >"$work/gui.out" 2>"$work/gui.err" &
gui_pid=$!
wait_for "the message loop never ran" grep -q '^running ' "$work/gui.out"
grep -q 'no tray icon' "$work/gui.err" && fail "the console found no tray"

# The console's windows by size: the icon is a small window docked inside
# the tray, the room window a large one, the menu whatever else appears.
# Lines of "window width height x y".
windows() {
  for w in $(xdotool search --onlyvisible --pid "$gui_pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    echo "$w $WIDTH $HEIGHT $X $Y"
  done
}
icon=
icon_docked() {
  icon=$(windows | awk '$2 <= 64 && $3 <= 64 { print $1; exit }')
  [ -n "$icon" ]
}
room=
room_shown() {
  room=$(windows | awk '$2 > 200 && $3 > 200 { print $1; exit }')
  [ -n "$room" ]
}
room_hidden() { ! room_shown; }
wait_for "no icon of holvane_gui in the tray" icon_docked
wait_for "no room window appeared" room_shown
first_room=$room

# Hide every room window with the hot key; then only the tray leads back.
xdotool key ctrl+alt+h
wait_for "Ctrl+Alt+H did not hide the room window" room_hidden

# The global menu: a right click on the icon.
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool click 3
menu=
menu_open() {
  menu=$(windows | awk -v icon="$icon" -v room="$first_room" '$1 != icon && $1 != room && $2 > 100 && $3 > 100 { print $1; exit }')
  [ -n "$menu" ]
}
wait_for "the right click opened no menu" menu_open
eval "$(xdotool getwindowgeometry --shell "$menu")"
menu_x=$X menu_y=$Y menu_w=$WIDTH menu_h=$HEIGHT
# Polled: the menu paints after it is mapped; a white sheet with dark text.
menu_drawn() {
  import -window root "$work/shot.png" 2>/dev/null || return 1
  dark=$(convert "$work/shot.png" -crop "${menu_w}x${menu_h}+${menu_x}+${menu_y}" +repage -colorspace gray \
    -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  [ "${dark:-0}" -ge 100 ]
}
wait_for "the menu shows no text" menu_drawn
if [ -n "$shot" ]; then
  convert "$work/shot.png" -crop "$((menu_w + 40))x$((menu_h + 80))+$((menu_x - 20))+0" +repage "$work/menu.png" 2>/dev/null &&
    mkdir -p "$(dirname "$shot")" && cp "$work/menu.png" "$shot"
fi

# The room's item: the fourth row (show/hide, new window, a separator, the
# one room). Down selects the first item and skips separators.
xdotool key Down Down Down Return
wait_for "choosing the room in the tray's menu did not show its window" room_shown
[ "$room" = "$first_room" ] || fail "another window showed ($room, not $first_room)"
menu_closed() { ! windows | awk -v menu="$menu" '$1 == menu { found = 1 } END { exit !found }'; }
wait_for "the menu stayed open" menu_closed

kill "$gui_pid"
i=0
while kill -0 "$gui_pid" 2>/dev/null; do
  i=$((i + 1))
  [ $i -gt $((deadline * 10)) ] && fail "holvane_gui did not shut down on SIGTERM"
  sleep 0.1
done
wait "$gui_pid"
status=$?
gui_pid=
[ "$status" -eq 0 ] || fail "holvane_gui exited with $status on SIGTERM"
echo "ok: the room window came back from the tray's menu"
exit 0
