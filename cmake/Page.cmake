# The lock page: src/index.html with the factory PIN filled in.
#
# Sets VEILORA_PAGE_HTML to the rendered page and defines the target
# veilora_page that produces it.

set(DEFAULT_PIN "907318" CACHE STRING "Factory PIN of the lock page (exactly six decimal digits)")
if(NOT DEFAULT_PIN MATCHES "^[0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR
    "DEFAULT_PIN must be exactly six decimal digits (0-9), got \"${DEFAULT_PIN}\". "
    "The keypad only submits six digits, so any other factory PIN could never be entered.")
endif()

set(VEILORA_PAGE_SOURCE "${PROJECT_SOURCE_DIR}/src/index.html")
set(VEILORA_PAGE_HTML "${CMAKE_BINARY_DIR}/page/index.html")

# Rewritten only when the value changes, so the page is rendered again
# exactly when DEFAULT_PIN (or the page source) changes.
set(_veilora_pin_stamp "${CMAKE_BINARY_DIR}/page/default_pin.txt")
file(CONFIGURE OUTPUT "${_veilora_pin_stamp}" CONTENT "${DEFAULT_PIN}\n")

add_custom_command(
  OUTPUT "${VEILORA_PAGE_HTML}"
  COMMAND ${CMAKE_COMMAND}
          -DINPUT=${VEILORA_PAGE_SOURCE}
          -DOUTPUT=${VEILORA_PAGE_HTML}
          -DDEFAULT_PIN=${DEFAULT_PIN}
          -P "${PROJECT_SOURCE_DIR}/cmake/render_page.cmake"
  DEPENDS "${VEILORA_PAGE_SOURCE}" "${_veilora_pin_stamp}"
          "${PROJECT_SOURCE_DIR}/cmake/render_page.cmake"
  COMMENT "Rendering the lock page with the factory PIN"
  VERBATIM)
add_custom_target(veilora_page ALL DEPENDS "${VEILORA_PAGE_HTML}")
