#!/bin/sh
# Draws the skin images with ImageMagick. Run by hand after a change; the PNGs
# are committed. Shapes are drawn on a 256-unit square at eight times the
# target size and scaled down, which gives clean anti-aliased edges. Output
# is 8-bit RGBA without timestamps, so a rerun gives the same files.
set -eu
cd "$(dirname "$0")"

BLUE='#2F6FEB'
BLUE_DARK='#1E4FB8'
SLATE='#5B6573'
MUTED='#B8C0CC'
RED='#E5484D'
AMBER='#F5A524'
GOLD='#F2B01E'
WHITE='#FFFFFF'

# render SIZE OUTPUT DRAW-PRIMITIVES (in 256 units)
render() {
  size=$1 out=$2 primitives=$3
  big=$((size * 8))
  mkdir -p "$(dirname "$out")"
  convert -size "${big}x${big}" xc:none \
    -draw "scale $(awk "BEGIN{print $big/256}"),$(awk "BEGIN{print $big/256}") $primitives" \
    -filter Lanczos -resize "${size}x${size}" \
    -strip -define png:exclude-chunks=date,time -define png:color-type=6 -define png:bit-depth=8 \
    "PNG32:$out"
}

# The room: a video camera on a rounded tile.
logo() {
  echo "fill $1 roundrectangle 8,8 248,248 56,56
        fill $WHITE roundrectangle 44,80 164,176 22,22
        fill $WHITE polygon 176,112 216,86 216,170 176,144"
}
# A camera alone, for the smallest sizes where a tile would crowd it.
camera() {
  echo "fill $1 roundrectangle 8,56 168,200 28,28
        fill $1 polygon 180,104 248,64 248,192 180,152"
}
circle_mark() {  # colour, then the white mark drawn on it
  echo "fill $1 circle 128,128 128,8 $2"
}
cross="stroke $WHITE stroke-width 28 stroke-linecap round line 84,84 172,172 line 172,84 84,172"
question="fill none stroke $WHITE stroke-width 26 stroke-linecap round stroke-linejoin round
          path 'M 88,100 C 88,52 168,52 168,100 C 168,134 128,132 128,160'
          stroke none fill $WHITE circle 128,200 128,184"
exclamation="stroke $WHITE stroke-width 28 stroke-linecap round line 128,92 128,150
             stroke none fill $WHITE circle 128,196 128,180"
star() {  # colour
  echo "fill $1 polygon 128,12 160,92 246,96 178,150 202,234 128,186 54,234 78,150 10,96 96,92"
}

render 32 base/appicon_32.png "$(logo $BLUE)"
render 96 base/about.png "$(logo $BLUE)"
render 16 base/cl_server_16.png "$(camera $BLUE)"
render 32 base/error_32.png "$(circle_mark $RED "$cross")"
render 32 base/question_32.png "$(circle_mark $BLUE "$question")"
render 16 base/help.png "$(circle_mark $BLUE "$question")"
render 32 base/warning_32.png "fill $AMBER stroke $AMBER stroke-width 24 stroke-linejoin round
                               polygon 128,22 238,224 18,224 $exclamation"
render 16 base/exit.png "fill none stroke $SLATE stroke-width 30 stroke-linecap round
                         path 'M 78,62 A 88,88 0 1,0 178,62' line 128,20 128,120"
render 16 base/ban.png "fill none stroke $RED stroke-width 30 circle 128,128 128,24 line 56,56 200,200"
render 16 base/kick.png "fill $SLATE circle 104,70 104,22 roundrectangle 24,126 184,236 56,56
                         fill $RED stroke $WHITE stroke-width 14 circle 192,188 192,128
                         stroke $WHITE stroke-width 20 stroke-linecap round line 166,188 218,188"

chevron() {  # colour
  echo "fill none stroke $1 stroke-width 30 stroke-linecap round stroke-linejoin round
        polyline 72,104 128,160 184,104"
}
render 16 buttons/arrow_combo_normal.png "$(chevron $SLATE)"
render 16 buttons/arrow_combo_over.png "$(chevron $BLUE)"
render 16 buttons/arrow_combo_pres.png "$(chevron $BLUE_DARK)"
render 16 buttons/arrow_combo_disable.png "$(chevron $MUTED)"

render 16 statuses/cl_server_16.png "$(camera $BLUE)"
render 16 statuses/cl_server_wnd_16.png "$(logo $BLUE)"
render 32 statuses/cl_server_wnd_32.png "$(logo $BLUE)"
render 16 statuses/superuser.png "$(star $GOLD)"

# Rooms with a membership: black (1) and gold (any other) forms of the room.
INK='#2B2F36'
render 16 statuses/cl_server_black_16.png "$(camera $INK)"
render 16 statuses/cl_server_gold_16.png "$(camera $GOLD)"
for size in 16 32; do
  render $size statuses/cl_server_wnd_black_$size.png "$(logo $INK)"
  render $size statuses/cl_server_wnd_gold_$size.png "$(logo $GOLD)"
done

# The room view's lock: a password-protected room.
render 16 main/lock_16.png "fill none stroke $SLATE stroke-width 30 roundrectangle 78,30 178,150 50,50
                            stroke none fill $SLATE roundrectangle 40,112 216,240 28,28
                            fill $WHITE circle 128,170 128,150"

# Connecting and reconnecting: eight dots round a ring, the lit one moving
# on each frame with a fading tail (accent; amber while reconnecting).
spinner() {  # colour, lit dot
  out=""
  for k in 0 1 2 3 4 5 6 7; do
    age=$(( ($2 - k + 8) % 8 ))
    case $age in 0) op=1.0 ;; 1) op=0.6 ;; 2) op=0.35 ;; *) op=0.15 ;; esac
    x=$(awk "BEGIN{printf \"%.0f\", 128 + 92 * sin($k * 3.14159265 / 4)}")
    y=$(awk "BEGIN{printf \"%.0f\", 128 - 92 * cos($k * 3.14159265 / 4)}")
    out="$out fill-opacity $op fill $1 circle $x,$y $x,$((y + 22))"
  done
  echo "$out"
}
for frame in 1 2 3 4 5 6 7 8; do
  render 32 main/logging_0$frame.png "$(spinner $BLUE $((frame - 1)))"
  render 32 main/reconnecting_0$frame.png "$(spinner $AMBER $((frame - 1)))"
done

render 16 vgift/star_y_16.png "$(star $GOLD)"
render 16 vgift/crown_16.png "fill $GOLD polygon 16,76 76,132 128,44 180,132 240,76 216,212 40,212"

# User statuses, named by the "statuses" text as <kind>_<presence>_<state>_<alt>:
# kind 1 a man (accent), 2 a woman (rose), 3 a bot (slate); state 0 greys the
# figure, 4 adds an amber dot at the top right; presence 2 (a present user)
# a dark accent dot at the bottom left, presence 1 a hollow slate ring; alt 1
# a camera badge at the bottom right. Badges sit on white rings so they stay
# apart from the figure at 16 px.
ROSE='#C2418A'
GREEN='#2E9E5B'
ORANGE='#F0642E'
status_figure() {  # kind, colour
  case $1 in
    1) echo "fill $2 circle 128,70 128,30 roundrectangle 36,134 220,252 76,76" ;;
    2) echo "fill $2 circle 128,70 128,30 polygon 128,120 218,252 38,252
             stroke $2 stroke-width 16 stroke-linejoin round polygon 128,128 210,246 46,246" ;;
    3) echo "fill $2 roundrectangle 34,64 222,220 44,44
             stroke $2 stroke-width 16 stroke-linecap round line 128,64 128,18
             stroke none circle 128,18 128,4
             fill $WHITE circle 88,128 88,104 circle 168,128 168,104
             roundrectangle 84,168 172,184 8,8" ;;
  esac
}
status_badges() {  # presence, state, alt
  badges=""
  case $1 in
    2) badges="$badges fill $BLUE_DARK stroke $WHITE stroke-width 18 circle 56,200 56,150" ;;
    1) badges="$badges fill $WHITE stroke $SLATE stroke-width 22 circle 56,200 56,160" ;;
  esac
  if [ "$2" = 4 ]; then
    badges="$badges fill $AMBER stroke $WHITE stroke-width 18 circle 204,52 204,6"
  fi
  if [ "$3" = 1 ]; then
    badges="$badges fill $WHITE stroke none circle 196,196 196,134
            fill $SLATE roundrectangle 150,172 216,222 10,10 polygon 208,190 244,170 244,224 208,204"
  fi
  echo "$badges"
}
for kind in 1 2 3; do
  case $kind in 1) colour=$BLUE ;; 2) colour=$ROSE ;; 3) colour=$SLATE ;; esac
  for presence in 0 1 2; do
    for state in 0 1 4; do
      for alt in 0 1; do
        # Bots have no state 4 and no alternative.
        if [ $kind = 3 ] && { [ $state = 4 ] || [ $alt = 1 ]; }; then continue; fi
        figure=$colour
        if [ $state = 0 ]; then figure=$MUTED; fi
        render 16 "statuses/${kind}_${presence}_${state}_${alt}.png" \
          "$(status_figure $kind $figure) $(status_badges $presence $state $alt)"
      done
    done
  done
done

# Virtual gifts at 16 px, from the least to the greatest: stars, crystals,
# the crown (above), flames; top levels are medals on a ribbon.
crystal() {  # colour
  echo "fill $1 polygon 128,16 232,100 128,244 24,100
        fill $WHITE fill-opacity 0.45 polygon 128,16 232,100 128,100 fill-opacity 1"
}
flame() {  # outer colour, inner colour
  echo "fill $1 path 'M 128,8 C 176,72 224,112 216,168 C 208,224 168,248 128,248 C 88,248 48,224 40,168
                      C 36,128 64,96 84,72 C 88,104 100,120 112,124 C 104,80 112,40 128,8 Z'
        fill $2 path 'M 128,120 C 152,152 176,176 172,204 C 168,232 148,244 128,244 C 108,244 88,232 84,204
                      C 82,180 104,156 128,120 Z'"
}
medal() {  # colour
  echo "fill $BLUE polygon 72,8 112,8 136,120 96,120 fill $BLUE_DARK polygon 184,8 144,8 120,120 160,120
        fill $1 stroke $WHITE stroke-width 14 circle 128,168 128,84
        fill none stroke $WHITE stroke-width 12 circle 128,168 128,118"
}
render 16 vgift/star_b_16.png "$(star $BLUE)"
render 16 vgift/star_r_16.png "$(star $RED)"
render 16 vgift/star_g_16.png "$(star $GREEN)"
render 16 vgift/cryst_y_16.png "$(crystal $GOLD)"
render 16 vgift/cryst_b_16.png "$(crystal $BLUE)"
render 16 vgift/cryst_r_16.png "$(crystal $RED)"
render 16 vgift/cryst_g_16.png "$(crystal $GREEN)"
render 16 vgift/flame_16.png "$(flame $ORANGE $AMBER)"
render 16 vgift/flame_16b.png "$(flame $BLUE '#8FB2F5')"
render 16 vgift/flame_16g.png "$(flame $GREEN '#9ED8B4')"
render 16 vgift/top_1_16.png "$(medal $GOLD)"
render 16 vgift/top_2_16.png "$(medal '#AEB6C1')"
render 16 vgift/top_3_16.png "$(medal '#C98A4B')"
render 16 vgift/top_4_16.png "$(medal $BLUE)"
render 16 vgift/top_5_16.png "$(medal $SLATE)"

# Menu pieces: the check mark of checked items and the submenu arrow.
render 16 base/menu_check.png "fill none stroke $SLATE stroke-width 30 stroke-linecap round stroke-linejoin round
                               polyline 52,134 104,186 204,78"
render 16 base/menu_arrow.png "fill none stroke $SLATE stroke-width 30 stroke-linecap round stroke-linejoin round
                               polyline 100,68 160,128 100,188"

# Panels for nine-slice drawing (slices of 8 pixels keep the rounded corners
# whole): a white card with a hairline border, and a tinted one.
render 24 base/panel_24.png "fill $WHITE stroke '#CBD2DB' stroke-width 11 roundrectangle 6,6 250,250 60,60"
render 24 base/panel_tint_24.png "fill '#EEF3FD' stroke '#A9C1F2' stroke-width 11 roundrectangle 6,6 250,250 60,60"

# Lists, trees, scroll bars and sliders. These are drawn in pixels at eight
# times their size (not the 256-unit square) because most are not square.
# render_px WIDTH HEIGHT OUTPUT DRAW-PRIMITIVES (in target pixels)
render_px() {
  w=$1 h=$2 out=$3 primitives=$4
  mkdir -p "$(dirname "$out")"
  convert -size "$((w * 8))x$((h * 8))" xc:none -draw "scale 8,8 $primitives" \
    -filter Lanczos -resize "${w}x${h}!" \
    -strip -define png:exclude-chunks=date,time -define png:color-type=6 -define png:bit-depth=8 \
    "PNG32:$out"
}
TRACK='#E3E7EC'
SELECTION='#DCE3EE'
SLATE_LIGHT='#8A94A3'
# Scroll bar: a thin rounded track and thumb; the thumb widens under the mouse.
render_px 12 24 controls/scroll_track.png "fill $TRACK roundrectangle 3,1 9,23 3,3"
render_px 12 24 controls/scroll_thumb.png "fill $MUTED roundrectangle 3,1 9,23 3,3"
render_px 12 24 controls/scroll_thumb_over.png "fill $SLATE_LIGHT roundrectangle 2,1 10,23 4,4"
render_px 12 24 controls/scroll_thumb_pressed.png "fill $SLATE roundrectangle 2,1 10,23 4,4"
# Selection band (nine-slice, 4 px corners): accent with the focus, grey-blue without.
render_px 16 16 controls/selection_focus.png "fill $BLUE roundrectangle 0,0 15.9,15.9 4,4"
render_px 16 16 controls/selection.png "fill $SELECTION roundrectangle 0,0 15.9,15.9 4,4"
# Tree expand buttons: chevrons, pointing right while collapsed.
render 16 controls/tree_collapse.png "$(chevron $SLATE)"
render 16 controls/tree_expand.png "fill none stroke $SLATE stroke-width 30 stroke-linecap round stroke-linejoin round
                                    polyline 104,72 160,128 104,184"
# Slider: a 4 px track, the accent up to the value, a round thumb.
render_px 12 4 controls/slider_track.png "fill $TRACK roundrectangle 0,0 11.9,3.9 2,2"
render_px 12 4 controls/slider_fill.png "fill $BLUE roundrectangle 0,0 11.9,3.9 2,2"
render_px 16 16 controls/slider_thumb.png "fill $WHITE stroke $SLATE_LIGHT stroke-width 1.2 circle 8,8 8,1.2"
render_px 16 16 controls/slider_thumb_over.png "fill $WHITE stroke $BLUE stroke-width 1.6 circle 8,8 8,1.2"
render_px 16 16 controls/slider_thumb_pressed.png "fill $BLUE stroke $BLUE_DARK stroke-width 1.2 circle 8,8 8,1.2
                                                  fill $WHITE stroke none circle 8,8 8,5.5"
render_px 16 16 controls/slider_thumb_disabled.png "fill $TRACK stroke $TRACK stroke-width 1.2 circle 8,8 8,1.2"

# Buttons: push buttons on 4 px rounded tiles (sliced 4 px, so any size),
# check boxes and radio buttons at 13 px; the accent marks hover, press,
# focus and the checked state, muted greys the disabled look.
FRAME='#8A94A3'
LINE_OFF='#D6DAE0'
GROUND_OFF='#F3F4F6'
HOVER='#EEF3FD'
PRESS='#DCE6FB'
push() {  # fill, stroke, stroke width
  echo "fill $1 stroke $2 stroke-width $3 roundrectangle 8,8 248,248 44,44"
}
render 24 buttons/button_normal.png "$(push $WHITE $MUTED 11)"
render 24 buttons/button_over.png "$(push $HOVER $BLUE 11)"
render 24 buttons/button_pressed.png "$(push $PRESS $BLUE_DARK 11)"
render 24 buttons/button_disabled.png "$(push $GROUND_OFF $LINE_OFF 11)"
render 24 buttons/button_focused.png "$(push $WHITE $BLUE 22)"
box() {  # fill, stroke
  echo "fill $1 stroke $2 stroke-width 20 roundrectangle 14,14 242,242 56,56"
}
tick="fill none stroke $WHITE stroke-width 34 stroke-linecap round stroke-linejoin round
      polyline 64,132 108,176 194,86"
render 13 buttons/check_normal.png "$(box $WHITE $FRAME)"
render 13 buttons/check_over.png "$(box $HOVER $BLUE)"
render 13 buttons/check_pressed.png "$(box $PRESS $BLUE_DARK)"
render 13 buttons/check_disabled.png "$(box $GROUND_OFF $LINE_OFF)"
render 13 buttons/check_checked_normal.png "$(box $BLUE $BLUE) $tick"
render 13 buttons/check_checked_over.png "$(box '#4A82EE' '#4A82EE') $tick"
render 13 buttons/check_checked_pressed.png "$(box $BLUE_DARK $BLUE_DARK) $tick"
render 13 buttons/check_checked_disabled.png "$(box $MUTED $MUTED) $tick"
ring() {  # fill, stroke
  echo "fill $1 stroke $2 stroke-width 20 circle 128,128 128,14"
}
dot="fill $WHITE stroke none circle 128,128 128,80"
render 13 buttons/radio_normal.png "$(ring $WHITE $FRAME)"
render 13 buttons/radio_over.png "$(ring $HOVER $BLUE)"
render 13 buttons/radio_pressed.png "$(ring $PRESS $BLUE_DARK)"
render 13 buttons/radio_disabled.png "$(ring $GROUND_OFF $LINE_OFF)"
render 13 buttons/radio_checked_normal.png "$(ring $BLUE $BLUE) $dot"
render 13 buttons/radio_checked_over.png "$(ring '#4A82EE' '#4A82EE') $dot"
render 13 buttons/radio_checked_pressed.png "$(ring $BLUE_DARK $BLUE_DARK) $dot"
render 13 buttons/radio_checked_disabled.png "$(ring $MUTED $MUTED) $dot"

# Edit frames: the ground of a text field and its outline in four states,
# sliced 4 px like push buttons; "edit_s" is the same for the small fields.
# The outline is the control line at rest, the 2 px accent ring while the
# field has the focus, the grey pair when disabled and red for an error.
ERROR_GROUND='#FFF1F1'
field() {  # fill, stroke, stroke width
  echo "fill $1 stroke $2 stroke-width $3 roundrectangle 8,8 248,248 40,40"
}
for kind in edit edit_s; do
  render 24 main/${kind}_normal.png "$(field $WHITE $FRAME 11)"
  render 24 main/${kind}_active.png "$(field $WHITE $BLUE 22)"
  render 24 main/${kind}_disabled.png "$(field $GROUND_OFF $LINE_OFF 11)"
  render 24 main/${kind}_error.png "$(field $ERROR_GROUND $RED 22)"
done
# Combo frames: the edit frames' pictures, so every text field has one
# look. The drop-down arrow is the slate chevron, on the hover ground under
# the mouse and on the pressed ground while the list is down.
render 24 main/combo_normal.png "$(field $WHITE $FRAME 11)"
render 24 main/combo_active.png "$(field $WHITE $BLUE 22)"
render 24 main/combo_disabled.png "$(field $GROUND_OFF $LINE_OFF 11)"
render 24 main/combo_error.png "$(field $ERROR_GROUND $RED 22)"
arrow_tile() {  # ground
  echo "fill $1 stroke none roundrectangle 8,8 248,248 48,48"
}
render 16 buttons/arrow_combo_normal.png "$(chevron $SLATE)"
render 16 buttons/arrow_combo_over.png "$(arrow_tile $HOVER) $(chevron $BLUE)"
render 16 buttons/arrow_combo_pres.png "$(arrow_tile $PRESS) $(chevron $BLUE_DARK)"
render 16 buttons/arrow_combo_disable.png "$(chevron $MUTED)"

# The family's other controls: progress bars, tabs, the splitter's grip,
# up-down arrows, colour swatches and the colour pop-up's sheet, the status
# bar. Same palette: the accent for progress and the selected tab, hairlines
# in LINES, grounds in GROUND.
LINES='#CBD2DC'
GROUND='#F3F4F6'
# Progress: a 12 px rounded track and the accent fill (sliced 4 px).
render_px 16 12 controls/progress_track.png "fill $TRACK roundrectangle 0,0 15.9,11.9 4,4"
render_px 16 12 controls/progress_fill.png "fill $BLUE roundrectangle 0,0 15.9,11.9 4,4"
# Tabs (sliced 6 px): rounded at the top, open at the bottom; the selected
# one is white with an accent edge and joins the page below it.
tab() {  # fill, then more primitives
  echo "fill $1 stroke $LINES stroke-width 1 roundrectangle 0.5,0.5 23.5,31 6,6 $2"
}
render_px 24 24 controls/tab.png "$(tab $GROUND '')"
render_px 24 24 controls/tab_over.png "$(tab $HOVER '')"
render_px 24 24 controls/tab_selected.png "$(tab $WHITE "stroke none fill $BLUE roundrectangle 2,0 22,2.5 1,1")"
render_px 24 24 controls/tab_page.png "fill $WHITE stroke $LINES stroke-width 1 roundrectangle 0.5,-8 23.5,23.5 6,6
                                       stroke none fill $LINES rectangle 0,0 24,1"
# Splitter grips: three dots across the bar.
render_px 16 6 controls/splitter_grip.png "fill $SLATE_LIGHT circle 3,3 3,1.9 circle 8,3 8,1.9 circle 13,3 13,1.9"
render_px 6 16 controls/splitter_grip_v.png "fill $SLATE_LIGHT circle 3,3 1.9,3 circle 3,8 1.9,8 circle 3,13 1.9,13"
# Up-down: two small rounded keys (sliced 4 px) and solid arrows.
key() {  # fill, stroke
  echo "fill $1 stroke $2 stroke-width 1 roundrectangle 0.5,0.5 11.5,11.5 3,3"
}
render_px 12 12 controls/updown_back.png "$(key $WHITE $LINES)"
render_px 12 12 controls/updown_back_over.png "$(key $HOVER $BLUE)"
render_px 12 12 controls/updown_back_pressed.png "$(key $PRESS $BLUE_DARK)"
render 8 controls/arrow_up.png "fill $SLATE polygon 128,56 224,184 32,184"
render 8 controls/arrow_down.png "fill $SLATE polygon 32,72 224,72 128,200"
render 8 controls/arrow_left.png "fill $SLATE polygon 56,128 184,32 184,224"
render 8 controls/arrow_right.png "fill $SLATE polygon 200,128 72,32 72,224"
# Colour swatches: a faint frame over each (sliced 3 px), an accent ring
# around the highlighted one; the pop-up's white sheet (sliced 6 px).
render_px 18 18 controls/swatch_frame.png "fill none stroke '#5B657340' stroke-width 1 rectangle 0.5,0.5 17.5,17.5"
render_px 22 22 controls/swatch_frame_over.png "fill none stroke $BLUE stroke-width 2 roundrectangle 1,1 21,21 3,3"
render_px 24 24 controls/popup_sheet.png "fill $WHITE stroke $MUTED stroke-width 1 roundrectangle 0.5,0.5 23.5,23.5 6,6"
# Status bar: the ground under a hairline.
render_px 8 22 controls/status_bar.png "fill $GROUND rectangle 0,0 8,22 fill $LINES rectangle 0,0 8,1"
# Disabled arrows: the same shapes in the muted grey, for keys that cannot
# be used (an object list's up/down at either end).
render 8 controls/arrow_up_disabled.png "fill $MUTED polygon 128,56 224,184 32,184"
render 8 controls/arrow_down_disabled.png "fill $MUTED polygon 32,72 224,72 128,200"
render 8 controls/arrow_left_disabled.png "fill $MUTED polygon 56,128 184,32 184,224"
render 8 controls/arrow_right_disabled.png "fill $MUTED polygon 200,128 72,32 72,224"

# The default push button: the accent tile with a white caption; its focus
# look adds a white inner line inside a darker ring.
render 24 buttons/button_default.png "$(push $BLUE $BLUE 11)"
render 24 buttons/button_default_over.png "$(push '#4A82EE' '#4A82EE' 11)"
render 24 buttons/button_default_pressed.png "$(push $BLUE_DARK $BLUE_DARK 11)"
render 24 buttons/button_default_focused.png "$(push $BLUE $BLUE_DARK 22)
  fill none stroke $WHITE stroke-width 8 roundrectangle 30,30 226,226 26,26"

# Focused check boxes and radio buttons: the 2 px accent ring is their
# outline (a dotted rectangle would cross the box).
focus_box() {  # fill, stroke
  echo "fill $1 stroke $2 stroke-width 40 roundrectangle 22,22 234,234 50,50"
}
focus_ring() {  # fill, stroke
  echo "fill $1 stroke $2 stroke-width 40 circle 128,128 128,22"
}
render 13 buttons/check_focused.png "$(focus_box $WHITE $BLUE)"
render 13 buttons/check_checked_focused.png "$(focus_box $BLUE $BLUE_DARK) $tick"
render 13 buttons/radio_focused.png "$(focus_ring $WHITE $BLUE)"
render 13 buttons/radio_checked_focused.png "$(focus_ring $BLUE $BLUE_DARK) $dot"

# Simple dialogs: the band along the left edge of an error message, in the
# error icon's red; 4 px wide, tiled down the dialog's height.
simple_dlg_images() {
  render_px 4 16 simple_dlg/error_band.png "fill $RED rectangle 0,0 4,16"
}
simple_dlg_images

# Password strength: four segments filling from weak (red) to strong
# (green); image N shows level N, so the meter's set holds five.
strength_images() {
  i=0
  for colours in "$TRACK $TRACK $TRACK $TRACK" "$RED $TRACK $TRACK $TRACK" "$AMBER $AMBER $TRACK $TRACK" \
                 "#7CB342 #7CB342 #7CB342 $TRACK" "$GREEN $GREEN $GREEN $GREEN"; do
    set -- $colours
    render_px 76 6 main/strength_$i.png "fill $1 roundrectangle 0,0.5 17,5.5 2.5,2.5
                                         fill $2 roundrectangle 19.5,0.5 36.5,5.5 2.5,2.5
                                         fill $3 roundrectangle 39,0.5 56,5.5 2.5,2.5
                                         fill $4 roundrectangle 58.5,0.5 75.5,5.5 2.5,2.5"
    i=$((i + 1))
  done
}
strength_images

# --- Tray icon sizes ---------------------------------------------------------
# The product's icon (the camera on the accent tile) at the sizes panels show
# tray icons in; "tray_icon" (the bare camera) stays for skins without them.
# The tile keeps a 1/16 margin so that panels with tight padding do not clip
# its rounded corners.
tray_images() {
  for size in 16 22 24 32; do
    render $size base/tray_$size.png "$(logo $BLUE)"
  done
}
tray_images
# --- end of tray icon sizes --------------------------------------------------

# ---- settings window ----
# The settings window's tabs and small glyphs (its strength meters use
# main/strength_N.png). Main tabs are segments (sliced 6 px): white with the
# control line at rest, the accent when selected; page tabs are flat with a
# 3 px accent underline when selected and the hover ground under the mouse.
settings_window_images() {
  segment() {  # fill, stroke, stroke width, then more primitives
    echo "fill $1 stroke $2 stroke-width $3 roundrectangle 0.5,0.5 23.5,23.5 6,6 $4"
  }
  render_px 24 24 settings/segment_normal.png "$(segment $WHITE $MUTED 1 '')"
  render_px 24 24 settings/segment_over.png "$(segment $HOVER $BLUE 1 '')"
  render_px 24 24 settings/segment_focused.png "$(segment $WHITE $BLUE 2 '')"
  render_px 24 24 settings/segment_selected.png "$(segment $BLUE $BLUE 1 '')"
  render_px 24 24 settings/segment_selected_focused.png "$(segment $BLUE $BLUE_DARK 2 "fill none stroke $WHITE stroke-width 1 roundrectangle 3,3 21,21 4,4")"
  render_px 24 24 settings/tab_normal.png "fill none stroke none rectangle 0,0 24,24"
  render_px 24 24 settings/tab_over.png "fill $HOVER stroke none roundrectangle 0,0 23.9,23.9 6,6"
  render_px 24 24 settings/tab_focused.png "fill none stroke $BLUE stroke-width 2 roundrectangle 1,1 23,23 6,6"
  render_px 24 24 settings/tab_selected.png "fill $BLUE stroke none roundrectangle 2,21 22,24 1.5,1.5"
  render_px 24 24 settings/tab_selected_focused.png "fill none stroke $BLUE stroke-width 2 roundrectangle 1,1 23,23 6,6
                                                    fill $BLUE stroke none roundrectangle 2,21 22,24 1.5,1.5"
  bold() {  # colour
    echo "fill none stroke $1 stroke-width 30 stroke-linejoin round
          path 'M 76,40 L 76,216 L 148,216 C 204,216 204,128 148,128 L 76,128 M 76,40 L 140,40 C 190,40 190,128 140,128'"
  }
  italic() {  # colour
    echo "fill none stroke $1 stroke-width 26 stroke-linecap round line 112,40 200,40 line 56,216 144,216 line 156,40 100,216"
  }
  link() {  # colour
    echo "fill none stroke $1 stroke-width 26 stroke-linecap round
          roundrectangle 24,96 136,160 32,32 roundrectangle 120,96 232,160 32,32"
  }
  for glyph in bold italic link; do
    render 16 "settings/format_$glyph.png" "$($glyph $SLATE)"
    render 16 "settings/format_${glyph}_disabled.png" "$($glyph $MUTED)"
  done
  render 16 settings/info_16.png "fill $AMBER circle 128,128 128,8
                                  stroke $WHITE stroke-width 28 stroke-linecap round line 128,116 128,184
                                  stroke none fill $WHITE circle 128,74 128,58"
}
settings_window_images
