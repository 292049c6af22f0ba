# The program's icon: one source image in host/icons and the square sizes the
# build makes of it. The sizes are named here only: the embedded images (and
# the list host/src/identity.cpp reads, generated/icon_sizes.inc), the
# hicolor icons and the .ico files all follow VEILORA_ICON_SIZES.
find_program(MAGICK_CONVERT convert REQUIRED)
set(VEILORA_ICON_SOURCE "${PROJECT_SOURCE_DIR}/host/icons/veilora.png")
set(VEILORA_ICON_SIZES 16 24 32 48 64 128 256)

set(_veilora_icon_lines "// Generated from VEILORA_ICON_SIZES (cmake/Icons.cmake); do not edit.\n")
foreach(size IN LISTS VEILORA_ICON_SIZES)
  string(APPEND _veilora_icon_lines "VEILORA_ICON(${size})\n")
endforeach()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/icon_sizes.inc" CONTENT "${_veilora_icon_lines}")

# veilora_icon_sources(<var>): in the calling directory, makes
# icons/icon_<size>.rgba (raw RGBA, embedded as veilora_icon_<size>) and
# icons/<size>x<size>.png for every size; <var> gets the embedded sources.
function(veilora_icon_sources var)
  set(sources)
  foreach(size IN LISTS VEILORA_ICON_SIZES)
    set(raw "${CMAKE_BINARY_DIR}/icons/icon_${size}.rgba")
    set(png "${CMAKE_BINARY_DIR}/icons/${size}x${size}.png")
    add_custom_command(
      OUTPUT "${raw}" "${png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icons"
      COMMAND ${MAGICK_CONVERT} "${VEILORA_ICON_SOURCE}" -resize ${size}x${size} -depth 8 "rgba:${raw}"
      COMMAND ${MAGICK_CONVERT} "${VEILORA_ICON_SOURCE}" -resize ${size}x${size} -depth 8 "PNG32:${png}"
      DEPENDS "${VEILORA_ICON_SOURCE}"
      VERBATIM)
    veilora_embed(veilora_icon_${size} "${raw}" "${CMAKE_BINARY_DIR}/generated/icon_${size}.cpp")
    list(APPEND sources "${CMAKE_BINARY_DIR}/generated/icon_${size}.cpp")
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# A command that makes `ico` from the source image: one PNG entry per size,
# each written under `entry_dir` first.
function(veilora_add_icon_ico ico entry_dir)
  set(commands)
  set(entries)
  foreach(size IN LISTS VEILORA_ICON_SIZES)
    set(entry "${entry_dir}/${size}.png")
    list(APPEND commands COMMAND ${MAGICK_CONVERT} "${VEILORA_ICON_SOURCE}" -resize ${size}x${size}
         -depth 8 "PNG32:${entry}")
    list(APPEND entries -r "${entry}")
  endforeach()
  find_program(ICOTOOL icotool REQUIRED)
  add_custom_command(
    OUTPUT "${ico}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${entry_dir}"
    ${commands}
    COMMAND ${ICOTOOL} -c -o "${ico}" ${entries}
    DEPENDS "${VEILORA_ICON_SOURCE}"
    VERBATIM)
endfunction()
