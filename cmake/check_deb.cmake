# Makes the .deb of BUILD_DIR in a folder of its own and checks it: lintian
# reports no error, and the program it installs, run from the unpacked
# package, chooses the user's data folder and makes nothing beside itself.
set(work "${BUILD_DIR}/deb-check")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND cpack -G DEB -B "${work}/out" WORKING_DIRECTORY "${BUILD_DIR}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
file(GLOB debs "${work}/out/*.deb")
if(failed OR NOT debs)
  message(FATAL_ERROR "cpack made no .deb:\n${log}")
endif()
list(GET debs 0 deb)

execute_process(COMMAND "${LINTIAN}" --fail-on error --tag-display-limit 0 "${deb}"
                RESULT_VARIABLE errors OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(errors)
  message(FATAL_ERROR "lintian reports errors on ${deb}:\n${report}")
endif()
message(STATUS "lintian:\n${report}")

set(root "${work}/root")
execute_process(COMMAND dpkg-deb -x "${deb}" "${root}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dpkg-deb -x ${deb} failed")
endif()
set(runtime "${work}/runtime")
file(MAKE_DIRECTORY "${runtime}")
file(CHMOD "${runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DISPLAY=:65000 --unset=WAYLAND_DISPLAY
                        "XDG_RUNTIME_DIR=${runtime}" "XDG_DATA_HOME=${work}/share" "${root}/usr/bin/${BINARY}"
                ERROR_VARIABLE report RESULT_VARIABLE status)
if(NOT report MATCHES "cannot open the X display")
  message(FATAL_ERROR "the packaged program did not start: ${report}")
endif()
if(EXISTS "${root}/usr/bin/data")
  message(FATAL_ERROR "the packaged program made its data folder beside itself: usr/bin/data")
endif()
if(NOT IS_DIRECTORY "${work}/share/Veilora")
  message(FATAL_ERROR "the packaged program did not take the user's data folder")
endif()
file(REMOVE_RECURSE "${work}")
