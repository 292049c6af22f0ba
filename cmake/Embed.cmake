# veilora_embed(<symbol> <input> <output.cpp> [BROTLI] [DEPENDS <file>...])
# Turns a file into a C++ source defining
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
# optionally compressing it with brotli first.
find_program(BROTLI_EXECUTABLE brotli REQUIRED)

function(veilora_embed symbol input output)
  cmake_parse_arguments(E "BROTLI" "" "DEPENDS" ${ARGN})
  set(payload "${input}")
  set(steps)
  if(E_BROTLI)
    set(payload "${output}.br")
    list(APPEND steps COMMAND ${BROTLI_EXECUTABLE} -q 11 -f -o "${payload}" "${input}")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    ${steps}
    COMMAND ${CMAKE_COMMAND} -DSYMBOL=${symbol} -DINPUT=${payload} -DOUTPUT=${output}
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake" ${E_DEPENDS}
    COMMENT "Embedding ${input} as ${symbol}"
    VERBATIM)
endfunction()
