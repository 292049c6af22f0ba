# The portable zip: veilora.exe alone in a folder of its own. Unpacked
# anywhere the user can write, it keeps its data beside it (<folder>\data).
#   cmake --build build-win --target portable_zip
find_program(VEILORA_MINGW_STRIP ${VEILORA_MINGW_TRIPLET}-strip REQUIRED)
set(VEILORA_PORTABLE_NAME "${VEILORA_PRODUCT_NAME}-${VEILORA_VERSION}-windows-x64")
set(VEILORA_PORTABLE_ZIP "${CMAKE_BINARY_DIR}/${VEILORA_PORTABLE_NAME}.zip")
set(_portable_dir "${CMAKE_BINARY_DIR}/portable")
add_custom_command(
  OUTPUT "${VEILORA_PORTABLE_ZIP}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${_portable_dir}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_portable_dir}/${VEILORA_PORTABLE_NAME}"
  COMMAND ${VEILORA_MINGW_STRIP} -o "${_portable_dir}/${VEILORA_PORTABLE_NAME}/veilora.exe" $<TARGET_FILE:veilora>
  COMMAND ${CMAKE_COMMAND} -E rm -f "${VEILORA_PORTABLE_ZIP}"
  COMMAND ${CMAKE_COMMAND} -E chdir "${_portable_dir}"
          ${CMAKE_COMMAND} -E tar cf "${VEILORA_PORTABLE_ZIP}" --format=zip "${VEILORA_PORTABLE_NAME}"
  DEPENDS veilora
  COMMENT "Packing ${VEILORA_PORTABLE_NAME}.zip"
  VERBATIM)
add_custom_target(portable_zip DEPENDS "${VEILORA_PORTABLE_ZIP}")
