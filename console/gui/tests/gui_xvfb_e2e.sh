#!/bin/sh
# holvane_gui end to end on an Xvfb display, used as a newcomer would: a fresh
# private profile with no room remembered, the provider simulator (the
# executable, with the example scenario) as the central server. Closes the
# notice that the display has no tray, then types the
# demo room's nickname into the field that has the focus at start, Tab, its
# password, Enter; then the simulator must log the room's login, the program
# must report the signed-in room's users (HOLVANE_DEV_STARTUP=report), and
# the window must show the user tree (the owner's row in a screenshot).
#
#   gui_xvfb_e2e.sh HOLVANE_GUI PROVIDER_SIM SCENARIO [SCREENSHOT.png]
#
# SCREENSHOT.png gets the display with the signed-in window (on a failure,
# the last picture taken).
#
# Exit status: 0 signed in and shown; 1 a step failed (the logs are printed);
# 77 Xvfb, xdotool or ImageMagick is missing (ctest counts that as skipped).
set -u

gui=$1
sim=$2
scenario=$3
shot=${4:-}
for need in Xvfb xdotool import convert; do
  command -v "$need" >/dev/null 2>&1 || { echo "skipped: $need is not installed"; exit 77; }
done

# The profile and logs in a short path (the single-instance socket's name
# has a length limit); the console's copy under the build tree, where it can
# be a hard link.
work=$(mktemp -d)
bin=$(mktemp -d "${E2E_WORK_BELOW:-${TMPDIR:-/tmp}}/gui_e2e.XXXXXX")
xvfb_pid=
sim_pid=
gui_pid=
cleanup() {
  [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work" "$bin"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

fail() {
  echo "FAIL: $*"
  [ -n "$shot" ] && [ -f "$work/shot.png" ] && mkdir -p "$(dirname "$shot")" && cp "$work/shot.png" "$shot"
  for log in gui.out gui.err sim.out sim.err; do
    echo "--- $log:"
    cat "$work/$log" 2>/dev/null
  done
  exit 1
}

# Generous deadlines: a loaded two-core machine under a sanitizer is slow.
deadline=45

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

# The private profile: settings, data and the single-instance lock of this
# run only; no session bus, so no keyring is reached.
mkdir -p "$work/config" "$work/data" "$work/runtime" "$work/sim-data"
chmod 700 "$work/runtime"
export HOME="$work"
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
# Stale copies are looked for only in an empty folder: other consoles on the
# machine are left alone.
export HOLVANE_DEV_STALE_COPIES_BELOW="$work/no-copies"

"$sim" --scenario "$scenario" --central-port 0 --data-dir "$work/sim-data" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!

# Xvfb picks a free display and writes its number to fd 3. Two servers
# starting at once can both pick the same number, and the loser exits after
# writing it: start again until one that answers is ours.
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

central_known() {
  central=$(sed -n 's/^central \(127\.0\.0\.1:[0-9]*\)$/\1/p' "$work/sim.out")
  [ -n "$central" ] || { kill -0 "$sim_pid" 2>/dev/null || fail "the simulator exited"; return 1; }
}
wait_for "the simulator did not report its central server" central_known

# The console finds the simulator through local_cs.dat beside its executable:
# a hard link of the program in a folder of this run (a symbolic link would
# not do: the program looks beside its resolved path).
ln "$gui" "$bin/holvane_gui" 2>/dev/null || cp "$gui" "$bin/holvane_gui" || fail "no copy of $gui"
printf '%s\n' "$central" >"$bin/local_cs.dat"

HOLVANE_DEV_STARTUP=report "$bin/holvane_gui" >"$work/gui.out" 2>"$work/gui.err" &
gui_pid=$!
wait_for "the message loop never ran" grep -q '^running ' "$work/gui.out"

# The room window with the sign-in form: the program's largest visible window.
window=
room_window() {
  window=$(for w in $(xdotool search --onlyvisible --pid "$gui_pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" && echo "$((WIDTH * HEIGHT)) $w"
  done | sort -n | tail -n 1 | cut -d ' ' -f 2)
  [ -n "$window" ]
}
wait_for "no window of holvane_gui appeared" room_window

# Xvfb has no tray: the console says so once, in a notice of its own over the
# room window. Closed with Return so that it covers nothing.
notice=
notice_shown() {
  notice=$(xdotool search --onlyvisible --pid "$gui_pid" 2>/dev/null | grep -vx "$window" | head -n 1)
  [ -n "$notice" ]
}
wait_for "no notice about the missing tray" notice_shown
xdotool windowfocus --sync "$notice" || fail "the notice did not take the focus"
xdotool key Return
notice_closed() { ! notice_shown; }
wait_for "the notice about the missing tray did not close" notice_closed
eval "$(xdotool getwindowgeometry --shell "$window")"
if [ "$WIDTH" -le 100 ] || [ "$HEIGHT" -le 100 ]; then fail "the window is ${WIDTH}x${HEIGHT}"; fi

# The tree draws the owner's name in its own red, and the owner's row comes
# first; the form has nothing of that colour.
ink() {
  convert "$work/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -alpha off -fuzz 10% \
    -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
import -window root "$work/shot.png" 2>/dev/null || fail "no screenshot of the display"
[ "$(ink 'rgb(192,0,0)')" -lt 20 ] || fail "the owner's red is on the screen before the sign-in"

# No window manager: the keyboard goes to the window the X server gives the
# focus to, and the pointer rests inside it.
xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
xdotool windowfocus --sync "$window" || fail "the window did not take the focus"

# Nothing remembered: the window offers a new room first; Escape leaves for
# the sign-in form with the focus in its nickname field. Typed at once: Tab
# takes the focus to the password field, Enter signs in.
xdotool key Escape
xdotool type --delay 20 demo
xdotool key Tab
xdotool type --delay 20 demo-password
xdotool key Return

wait_for "the simulator logged no accepted login of demo" grep -q 'login "demo": accepted' "$work/sim.err"
signed_in() { grep -Eq '^room demo signed-in users=[1-9][0-9]*$' "$work/gui.out"; }
wait_for "holvane_gui never reported the room demo signed in with users" signed_in

# Polled: the window repaints after the record arrived. The friend's row
# (blue) sits where the sign-in form was: nothing of the form may cover it.
owner_row_shown() {
  import -window root "$work/shot.png" 2>/dev/null || return 1
  [ "$(ink 'rgb(192,0,0)')" -ge 20 ] 2>/dev/null && [ "$(ink 'rgb(0,0,192)')" -ge 20 ] 2>/dev/null
}
wait_for "the window shows no user rows (no owner's name in red, no friend's in blue)" owner_row_shown
if [ -n "$shot" ]; then
  mkdir -p "$(dirname "$shot")" && cp "$work/shot.png" "$shot"
fi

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
echo "ok: signed in from the form; $(grep '^room demo' "$work/gui.out" | tail -n 1)"
exit 0
