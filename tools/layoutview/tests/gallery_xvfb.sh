#!/bin/sh
# Opens the control gallery for real on an Xvfb display and uses it as a
# person would, with xdotool: clicks a check box, radio buttons, a push
# button and a list row, drags a slider, walks the tab stops with Tab and
# Shift+Tab, presses Space, Return and Escape. Each step waits for the line
# holvane_layoutview --trace prints when the control answered.
#
#   gallery_xvfb.sh LAYOUTVIEW [SCREENSHOT.png]
#
# Exit status: 0 every control answered; 1 one did not (the trace so far is
# printed); 77 Xvfb or xdotool is missing (ctest counts that as skipped).
set -u

tool=$1
shot=${2:-}
for need in Xvfb xdotool; do
  command -v "$need" >/dev/null 2>&1 || { echo "skipped: $need is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
viewer_pid=
cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
# Killed (or its reader gone), the script still takes Xvfb and the viewer down.
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

fail() {
  echo "FAIL: $*"
  echo "--- trace:"
  cat "$work/trace"
  echo "--- errors:"
  cat "$work/errors"
  exit 1
}

# Generous deadlines: a loaded two-core machine under a sanitizer is slow.
deadline=30

# Waits until the trace has a line matching the pattern (grep -E, whole line).
expect() {
  i=0
  while ! grep -Eqx "$1" "$work/trace"; do
    i=$((i + 1))
    [ $i -gt $((deadline * 10)) ] && fail "no line '$1' after: $2"
    sleep 0.1
  done
}

# Xvfb picks a free display and writes its number to fd 3. Two servers
# starting at once (tests run in parallel) can both pick the same number,
# and the loser exits after writing it: start again until one that answers
# is ours.
attempt=0
while :; do
  attempt=$((attempt + 1))
  rm -f "$work/display"
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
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
unset QT_QPA_PLATFORM

: >"$work/trace"
: >"$work/errors"
"$tool" --trace --sample-rows 12 control_gallery >"$work/trace" 2>"$work/errors" &
viewer_pid=$!

i=0
while :; do
  window=$(xdotool search --name '^control_gallery$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  i=$((i + 1))
  [ $i -gt $((deadline * 10)) ] && fail "the gallery window did not open"
  kill -0 "$viewer_pid" 2>/dev/null || fail "holvane_layoutview exited"
  sleep 0.1
done
eval "$(xdotool getwindowgeometry --shell "$window")"
# The client area starts under the skinned frame's 1 px border and 36 px caption.
ox=$((X + 1))
oy=$((Y + 37))

# Client coordinates from the layout (control_gallery.xml).
click() {
  xdotool mousemove $((ox + $1)) $((oy + $2)) click 1
}
key() {
  xdotool key "$@"
}

click 34 224   # check box "Unchecked"
expect "command 111 check_unchecked" "a click on a check box"
expect "value check_unchecked on" "a click on a check box"
click 34 348   # radio button "Unchecked"
expect "value radio_unchecked on" "a click on a radio button"
click 34 472   # "Low" of the radio group
expect "value quality_low on" "a click on the group's first radio button"
click 80 105   # push button "Normal"
expect "command 101 push_normal" "a click on a push button"
expect "focus push_normal" "a click on a push button"

# The list: header 24 px, rows 20 px; the fourth row.
click 450 186
expect "select list_view dmitri4" "a click on a list row"
expect "focus list_view" "a click on a list row"

key Down
expect "select list_view Eve5" "Down in the list"
click 620 222  # the tree's "Operators" chevron
expect "expand tree_view Operators" "a click on a tree's expand button"
click 560 528  # the frame-kind button
expect "command 162 frame_button" "a click on a frame-kind button"
# The menu button's pop-up opens below it; a click on its first item chooses
# it. The pop-up may not be on the screen yet when the trace says it opened:
# the click is repeated until the choice arrives (a click beside the pop-up
# lands on the card's empty ground).
click 672 528
expect "menu open" "a click on a menu button"
i=0
while ! grep -qx "command 171 -" "$work/trace"; do
  click 640 553
  i=$((i + 1))
  [ $i -gt $deadline ] && fail "no line 'command 171 -' after: a click on the pop-up's first item"
  sleep 0.3
done
expect "menu closed" "the choice from the pop-up"

# The slider stands at 40 of 0..100 on 240 px: the thumb's centre is 98 px in.
xdotool mousemove $((ox + 492 + 98)) $((oy + 348)) mousedown 1
xdotool mousemove $((ox + 492 + 160)) $((oy + 348))
xdotool mousemove $((ox + 492 + 236)) $((oy + 348)) mouseup 1
expect "value slider_normal (9[0-9]|100)" "a drag of the slider's thumb"
key Left
expect "value slider_normal (9[0-9])" "Left on the focused slider"

# Tab from the slider goes on to the next tab stop, Shift+Tab back.
key Tab
expect "focus slider_focused" "Tab on the slider"
key shift+Tab
expect "focus slider_normal" "Shift+Tab"

# Round all the tab stops from the first push button.
click 80 105
key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
for stop in push_hover push_pressed push_focused push_default check_unchecked check_focused radio_unchecked \
  quality_low list_view tree_view slider_normal slider_focused text_link_button menu_button edit_normal_edit \
  edit_focused_edit edit_error_edit edit_sd edit_password_edit combo_normal_combo combo_dropped_combo \
  combo_error_combo close; do
  expect "focus $stop" "Tab through every tab stop ($stop)"
done

# A combo box drops its list down under a click; an item chosen with the
# keyboard becomes its value.
click 980 385  # "Dropped down"
expect "focus combo_dropped_combo" "a click on a combo box"
i=0
while ! grep -qx "value combo_dropped_combo Films" "$work/trace"; do
  key Down Return
  i=$((i + 1))
  [ $i -gt $deadline ] && fail "no line 'value combo_dropped_combo Films' after: Down and Return in a combo box"
  sleep 0.5
done
# Typing into an edit.
click 980 103  # the "Normal" edit
expect "focus edit_normal_edit" "a click on an edit"

# Space clicks the focused push button; Return on a check box goes to the
# default button; Escape reaches the window as command 2 (Close's id).
click 192 105  # "Hover", focused by the click
expect "command 102 push_hover" "a click on a second push button"
key space
i=0
while [ "$(grep -cx 'command 102 push_hover' "$work/trace")" -lt 2 ]; do
  i=$((i + 1))
  [ $i -gt $((deadline * 10)) ] && fail "Space on a focused push button clicked nothing"
  sleep 0.1
done
click 34 250   # check box "Checked": a click checks it
expect "value check_checked on" "a click on the second check box"
key Return
expect "command 105 push_default" "Return on a focused check box"
key Escape
expect "command 2 close" "Escape"

if [ -n "$shot" ] && command -v import >/dev/null 2>&1; then
  import -window root "$shot" 2>/dev/null || echo "no screenshot: import failed"
fi
echo "ok: every control answered"
exit 0
