# Stages an install of BUILD_DIR and checks that it holds exactly the files a
# Linux desktop needs: the binary, its interface module and web process
# extension, the desktop entry, the metainfo and one hicolor icon per size. Also checks icons/icon.ico: one PNG entry per size.
set(stage "${BUILD_DIR}/install-check")
file(REMOVE_RECURSE "${stage}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${stage}"
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "install failed")
endif()

set(expected "bin/${BINARY}" "lib/veilora/lib${BINARY}-ui.so" "lib/veilora/web-extensions/lib${BINARY}-web.so"
             "share/applications/${IDENTIFIER}.desktop"
             "share/metainfo/${IDENTIFIER}.metainfo.xml"
             "share/doc/${BINARY}/copyright" "share/doc/${BINARY}/changelog.gz")
foreach(size IN LISTS SIZES)
  list(APPEND expected "share/icons/hicolor/${size}x${size}/apps/${IDENTIFIER}.png")
endforeach()
file(GLOB_RECURSE installed RELATIVE "${stage}" "${stage}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()

# The installed program finds its interface module: without a display it gets
# as far as opening one. Its runtime folder is a private one of its own, so
# that no other copy running for this user takes its start as a hand-off.
# Its data folder is chosen before that: the user's, never bin/data beside
# the installed executable (which a root user could write).
set(runtime "${BUILD_DIR}/install-check-runtime")
set(user_data "${BUILD_DIR}/install-check-home/share")
file(REMOVE_RECURSE "${runtime}" "${BUILD_DIR}/install-check-home")
file(MAKE_DIRECTORY "${runtime}")
file(CHMOD "${runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DISPLAY=:65000 --unset=WAYLAND_DISPLAY
                        "XDG_RUNTIME_DIR=${runtime}" "XDG_DATA_HOME=${user_data}" "${stage}/bin/${BINARY}"
                ERROR_VARIABLE report RESULT_VARIABLE status)
if(NOT report MATCHES "cannot open the X display")
  message(FATAL_ERROR "the installed program did not load its interface module: ${report}")
endif()
if(EXISTS "${stage}/bin/data")
  message(FATAL_ERROR "the installed program made its data folder beside itself: ${stage}/bin/data")
endif()
if(NOT IS_DIRECTORY "${user_data}/Veilora")
  message(FATAL_ERROR "the installed program did not take the user's data folder ${user_data}/Veilora")
endif()
file(REMOVE_RECURSE "${runtime}" "${BUILD_DIR}/install-check-home")
execute_process(COMMAND test -x "${stage}/bin/${BINARY}" RESULT_VARIABLE not_executable)
if(not_executable)
  message(FATAL_ERROR "bin/${BINARY} is not executable")
endif()

# Each hicolor icon has the size of its folder (PNG IHDR width and height).
foreach(size IN LISTS SIZES)
  file(READ "${stage}/share/icons/hicolor/${size}x${size}/apps/${IDENTIFIER}.png" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 8 w)
  string(SUBSTRING "${header}" 40 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  if(NOT w EQUAL size OR NOT h EQUAL size)
    message(FATAL_ERROR "the ${size}x${size} icon is ${w}x${h}")
  endif()
endforeach()

# The ico: one entry per size, each stored as PNG.
function(le_number hex offset bytes out)  # little-endian number at a byte offset
  set(value 0)
  math(EXPR last "${bytes} - 1")
  foreach(i RANGE ${last} 0 -1)
    math(EXPR at "(${offset} + ${i}) * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "${value} * 256 + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()
file(READ "${BUILD_DIR}/icons/icon.ico" ico HEX)
le_number("${ico}" 4 2 count)
list(LENGTH SIZES wanted)
if(NOT count EQUAL wanted)
  message(FATAL_ERROR "icons/icon.ico has ${count} entries, not ${wanted}")
endif()
set(seen)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  math(EXPR entry "6 + 16 * ${i}")
  le_number("${ico}" ${entry} 1 width)
  if(width EQUAL 0)
    set(width 256)
  endif()
  math(EXPR at "${entry} + 12")
  le_number("${ico}" ${at} 4 offset)
  math(EXPR at "${offset} * 2")
  string(SUBSTRING "${ico}" ${at} 16 signature)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "icons/icon.ico entry ${width}x${width} is not stored as PNG")
  endif()
  list(APPEND seen ${width})
endforeach()
if(NOT seen STREQUAL SIZES)
  message(FATAL_ERROR "icons/icon.ico sizes ${seen}, expected ${SIZES}")
endif()
foreach(name 32x32.png 128x128.png)
  if(NOT EXISTS "${BUILD_DIR}/icons/${name}")
    message(FATAL_ERROR "icons/${name} is missing")
  endif()
endforeach()
file(REMOVE_RECURSE "${stage}")
