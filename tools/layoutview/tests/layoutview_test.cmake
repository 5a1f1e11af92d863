# Runs holvane_layoutview as a user would and checks exit codes, messages
# and the PNGs it writes. -DTOOL=<program> -DLAYOUTC=<compiler> -DOUT=<folder>
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(failures 0)

function(expect what code pattern)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "${code}")
    message(SEND_ERROR "${what}: exit ${rc}, expected ${code}\n${out}${err}")
  elseif(NOT "${out}${err}" MATCHES "${pattern}")
    message(SEND_ERROR "${what}: output does not match '${pattern}':\n${out}${err}")
  else()
    message(STATUS "ok: ${what}")
  endif()
endfunction()

# Width and height of a PNG from its IHDR chunk.
function(expect_png what path width height)
  if(NOT EXISTS ${path})
    message(SEND_ERROR "${what}: ${path} was not written")
    return()
  endif()
  file(READ ${path} signature LIMIT 8 HEX)
  file(READ ${path} size OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${size} 0 8 w_hex)
  string(SUBSTRING ${size} 8 8 h_hex)
  math(EXPR w "0x${w_hex}")
  math(EXPR h "0x${h_hex}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT w EQUAL ${width} OR NOT h EQUAL ${height})
    message(SEND_ERROR "${what}: ${path} is ${signature} ${w}x${h}, expected a ${width}x${height} PNG")
  endif()
endfunction()

# Few runs of the whole program: each starts Qt. Failures that need no
# window are found before Qt starts and cost little.
expect("renders the test layout" 0 "" --png ${OUT}/toolkit_test.png toolkit_test)
# The test layout asks for the skinned frame: the picture is the whole
# window, the client size plus a 1 px border, the 36 px caption and the
# 22 px band of its menu bar.
expect_png("initial size and the frame" ${OUT}/toolkit_test.png 482 420)
# By id, in a state: the state changes the picture (a blank render would not).
expect("by id in a state" 0 "" --size 480x360 --state compact --png ${OUT}/compact.png 9000)
expect_png("given size" ${OUT}/compact.png 482 420)
file(SHA256 ${OUT}/toolkit_test.png normal_hash)
file(SHA256 ${OUT}/compact.png compact_hash)
if(normal_hash STREQUAL compact_hash)
  message(SEND_ERROR "the state did not change the picture")
endif()
execute_process(COMMAND ${LAYOUTC} -o ${OUT}/probe.bin ${CMAKE_CURRENT_LIST_DIR}/probe_layout.xml RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "the probe archive did not compile")
endif()
expect("an archive of its own, by name without regard to case, listing what it skips" 0
  "skipped type 777 'mystery' in 'probe'" --archive ${OUT}/probe.bin --size 300x150 --png ${OUT}/probe.png PROBE)
expect_png("the probe" ${OUT}/probe.png 300 150)

expect("an unknown state" 1 "layout 'toolkit_test' has no state 'nosuch'" --state nosuch --png ${OUT}/x.png toolkit_test)
expect("an unknown layout" 1 "the built-in layout archive has no window layout 'no_such_layout'"
  --png ${OUT}/x.png no_such_layout)
expect("a missing archive" 1 "cannot read .*missing.bin" --archive ${OUT}/missing.bin toolkit_test)
file(WRITE ${OUT}/garbage.bin "not an archive")
expect("a damaged archive" 1 "garbage.bin is not a layout archive" --archive ${OUT}/garbage.bin toolkit_test)
expect("no layout" 2 "no layout given")
expect("a bad size" 2 "--size needs WxH" --size 0x5 toolkit_test)
expect("an unknown option" 2 "unknown option --bogus" --bogus toolkit_test)
# The inactive look differs from the active one (frame and decorations).
expect("the inactive look" 0 "" --inactive --png ${OUT}/inactive.png toolkit_test)
expect_png("inactive, same size" ${OUT}/inactive.png 482 420)
file(SHA256 ${OUT}/inactive.png inactive_hash)
if(normal_hash STREQUAL inactive_hash)
  message(SEND_ERROR "--inactive did not change the picture")
endif()

# The test layout's pop-up menu, opened with its first submenu.
expect("renders a menu" 0 "" --png ${OUT}/menu.png --menu toolkit_test_menu)
if(NOT EXISTS ${OUT}/menu.png)
  message(SEND_ERROR "the menu was not rendered")
endif()
expect("an unknown menu" 1 "the built-in layout archive has no menu 'no_such_menu'" --png ${OUT}/x.png --menu no_such_menu)
expect("a window layout without a menu bar is not a menu" 1 "probe.bin has no menu 'PROBE'"
  --archive ${OUT}/probe.bin --png ${OUT}/x.png --menu PROBE)
# A window layout with a menu bar stands for its bar.
expect("the test layout's menu bar" 0 "" --png ${OUT}/bar.png --menu toolkit_test)
if(NOT EXISTS ${OUT}/bar.png)
  message(SEND_ERROR "the menu bar was not rendered")
endif()
expect("a menu and a layout at once" 2 "--menu takes no layout" --menu toolkit_test_menu toolkit_test)

# The control gallery: the whole window (client 1120 x 816 under the frame),
# with values, forced looks and a focus; a plain render differs from it.
expect("the gallery in forced looks" 0 "" --sample-rows 12 --value check_checked=on --error edit_error --look push_hover=hover
  --look push_pressed=pressed --look list_view=focused --focus push_focused --png ${OUT}/gallery_looks.png
  control_gallery)
expect_png("the gallery's size" ${OUT}/gallery_looks.png 1122 854)
# Every record of the gallery is a control the toolkit builds: nothing skipped.
execute_process(COMMAND ${TOOL} --sample-rows 12 --png ${OUT}/gallery.png control_gallery
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR err MATCHES "skipped")
  message(SEND_ERROR "the gallery as loaded: exit ${rc}\n${err}")
endif()
file(SHA256 ${OUT}/gallery.png gallery_hash)
file(SHA256 ${OUT}/gallery_looks.png gallery_looks_hash)
if(gallery_hash STREQUAL gallery_looks_hash)
  message(SEND_ERROR "values, looks and the focus did not change the gallery's picture")
endif()
expect("a look of an unknown control" 1 "layout 'control_gallery' has no control 'nosuch'"
  --look nosuch=hover --png ${OUT}/x.png control_gallery)
expect("a look a control does not have" 1 "control 'title' has no hover look"
  --look title=hover --png ${OUT}/x.png control_gallery)
expect("an unknown look" 2 "--look needs NAME=hover, NAME=pressed or NAME=focused" --look push_hover=shiny control_gallery)
