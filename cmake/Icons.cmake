# The program's icon: one source image in host/icons, from which the build
# makes the square sizes the host embeds as raw RGBA.
find_program(MAGICK_CONVERT convert REQUIRED)
set(VEILORA_ICON_SOURCE "${PROJECT_SOURCE_DIR}/host/icons/veilora.png")
set(VEILORA_ICON_SIZES 16 24 32 48 64 128 256)
set(VEILORA_ICON_SOURCES)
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
  list(APPEND VEILORA_ICON_SOURCES "${CMAKE_BINARY_DIR}/generated/icon_${size}.cpp")
endforeach()
