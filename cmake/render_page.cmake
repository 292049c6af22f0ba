# cmake -DINPUT=src/index.html -DOUTPUT=page/index.html -DDEFAULT_PIN=907318 -P render_page.cmake
# Replaces every @DEFAULT_PIN@ token of the page with the factory PIN.
cmake_minimum_required(VERSION 3.25)
foreach(var INPUT OUTPUT DEFAULT_PIN)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "render_page.cmake: -D${var}=... is required")
  endif()
endforeach()
if(NOT DEFAULT_PIN MATCHES "^[0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "render_page.cmake: DEFAULT_PIN must be exactly six decimal digits, got \"${DEFAULT_PIN}\"")
endif()

file(READ "${INPUT}" page)
string(FIND "${page}" "@DEFAULT_PIN@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "render_page.cmake: ${INPUT} holds no @DEFAULT_PIN@ token")
endif()
string(REPLACE "@DEFAULT_PIN@" "${DEFAULT_PIN}" page "${page}")

get_filename_component(dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${OUTPUT}.tmp" "${page}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
