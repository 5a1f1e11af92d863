#!/bin/sh
# Renders the control gallery in each state set into DIR:
#   gallery_plain.png     as the layout loads it (disabled and default from flags)
#   gallery_looks.png     values set, hover, pressed and focused forced
#   gallery_inactive.png  the same in an inactive window
#   gallery_disabled.png  the layout's state "disabled"
#   gallery_pressed.png   the pressed looks where the first picture shows hover
#   gallery_edit_focus.png  the "Focused" edit with the real keyboard focus
#
#   gallery_shots.sh LAYOUTVIEW DIR
set -eu
tool=$1
dir=$2
mkdir -p "$dir"
values="--sample-rows 12 --value check_checked=on --value check_disabled_checked=on --error edit_error
  --error combo_error"
looks="--look push_hover=hover --look push_pressed=pressed --look check_hover=hover
  --look check_focused=focused --look radio_hover=hover --look radio_focused=focused
  --look slider_focused=focused --look list_view=focused --focus push_focused"
# Word splitting of the option lists is wanted here.
# shellcheck disable=SC2086
{
  "$tool" --sample-rows 12 --png "$dir/gallery_plain.png" control_gallery
  "$tool" $values $looks --png "$dir/gallery_looks.png" control_gallery
  "$tool" $values $looks --inactive --png "$dir/gallery_inactive.png" control_gallery
  "$tool" $values --state disabled --png "$dir/gallery_disabled.png" control_gallery
  "$tool" $values --look push_hover=pressed --look check_hover=pressed --look radio_hover=pressed \
    --look slider_normal=pressed --look list_view=pressed --look menu_button=pressed --look frame_button=hover \
    --look tree_view=focused --png "$dir/gallery_pressed.png" control_gallery
  "$tool" $values --focus edit_focused_edit --png "$dir/gallery_edit_focus.png" control_gallery
}
