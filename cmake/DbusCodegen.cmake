# C code for the tray's D-Bus interfaces, generated from their XML with
# gdbus-codegen. Sets, for the Linux backend:
#   VEILORA_GTK_GENERATED_SOURCES   the generated .c files
#   VEILORA_GTK_GENERATED_INCLUDES  the folder holding the generated headers
#   VEILORA_GTK_GENERATED_TARGET    the target that produces them
find_program(GDBUS_CODEGEN gdbus-codegen REQUIRED)

set(_veilora_dbus_xml_dir "${PROJECT_SOURCE_DIR}/host/src/shell/gtk/dbus")
set(_veilora_dbus_out_dir "${CMAKE_BINARY_DIR}/generated/dbus")

# name of the generated files, interface XML, prefix dropped from C names
set(_veilora_dbus_interfaces
  "sni_item|org.kde.StatusNotifierItem.xml|org.kde."
  "sni_watcher|org.kde.StatusNotifierWatcher.xml|org.kde."
  "dbusmenu|com.canonical.dbusmenu.xml|com.canonical.")

set(VEILORA_GTK_GENERATED_SOURCES)
set(_veilora_dbus_outputs)
foreach(entry IN LISTS _veilora_dbus_interfaces)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 xml)
  list(GET parts 2 prefix)
  set(c_file "${_veilora_dbus_out_dir}/${name}.c")
  set(h_file "${_veilora_dbus_out_dir}/${name}.h")
  add_custom_command(
    OUTPUT "${c_file}" "${h_file}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_veilora_dbus_out_dir}"
    COMMAND ${GDBUS_CODEGEN} --interface-prefix "${prefix}" --c-namespace VeiloraDbus
            --pragma-once --output-directory "${_veilora_dbus_out_dir}"
            --generate-c-code "${name}" "${_veilora_dbus_xml_dir}/${xml}"
    DEPENDS "${_veilora_dbus_xml_dir}/${xml}"
    COMMENT "gdbus-codegen ${xml}"
    VERBATIM)
  list(APPEND VEILORA_GTK_GENERATED_SOURCES "${c_file}")
  list(APPEND _veilora_dbus_outputs "${c_file}" "${h_file}")
endforeach()

add_custom_target(veilora_dbus_codegen DEPENDS ${_veilora_dbus_outputs})
set(VEILORA_GTK_GENERATED_INCLUDES "${_veilora_dbus_out_dir}")
set(VEILORA_GTK_GENERATED_TARGET veilora_dbus_codegen)
