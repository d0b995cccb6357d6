# velbo7t-check's message catalogues, po/LANG.po, checked and compiled by msgfmt into
# cli/locale/LANG/LC_MESSAGES/velbo7t-check.mo. On Linux the program reads them through the C
# library's gettext: from there when it runs in this build tree (its own folder), else from the
# install prefix's locale folder, where cmake/Packaging.cmake installs them (/usr/share/locale in
# the Debian package, whose tree is configured with the prefix /usr). Debian's MinGW has no
# gettext: the Windows program carries them inside as a C++ table made from the same .po files
# (cmake/CatalogueTable.cmake, MessagesCompiled.cpp); the Linux tree builds that table too, for the
# tests that hold it to what gettext makes of the .mo files.
find_program(VELBO_MSGFMT msgfmt REQUIRED)
file(GLOB VELBO_PO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
set(VELBO_CATALOGUE_DIR ${CMAKE_CURRENT_BINARY_DIR}/locale)
set(VELBO_CATALOGUES)
foreach(po ${VELBO_PO_FILES})
  get_filename_component(language ${po} NAME_WE)
  set(mo ${VELBO_CATALOGUE_DIR}/${language}/LC_MESSAGES/velbo7t-check.mo)
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELBO_CATALOGUE_DIR}/${language}/LC_MESSAGES
    COMMAND ${VELBO_MSGFMT} --check -o ${mo} ${po}
    DEPENDS ${po}
    COMMENT "Compiling the ${language} catalogue"
    VERBATIM)
  list(APPEND VELBO_CATALOGUES ${mo})
endforeach()

set(table ${CMAKE_CURRENT_BINARY_DIR}/CatalogueEntries.cpp)
string(REPLACE ";" "|" po_files "${VELBO_PO_FILES}")
add_custom_command(
  OUTPUT ${table}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${table} -DPO_FILES=${po_files}
          -P ${PROJECT_SOURCE_DIR}/cmake/CatalogueTable.cmake
  DEPENDS ${VELBO_PO_FILES} ${PROJECT_SOURCE_DIR}/cmake/CatalogueTable.cmake
  COMMENT "Writing the catalogues as a table"
  VERBATIM)
add_library(velbo_catalogue_table STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/CatalogueTable.cpp ${table})
target_include_directories(velbo_catalogue_table PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)

if(WIN32)
  target_sources(velbo_cli PRIVATE src/MessagesCompiled.cpp)
  target_link_libraries(velbo_cli PRIVATE velbo_catalogue_table)
else()
  add_custom_target(velbo_catalogues ALL DEPENDS ${VELBO_CATALOGUES})
  add_dependencies(velbo_cli velbo_catalogues)
  include(GNUInstallDirs)
  target_sources(velbo_cli PRIVATE src/MessagesGettext.cpp)
  target_compile_definitions(velbo_cli PRIVATE
                             VELBO_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}"
                             VELBO_BUILD_PROGRAM_DIR="${CMAKE_CURRENT_BINARY_DIR}"
                             VELBO_BUILD_LOCALEDIR="${VELBO_CATALOGUE_DIR}")
endif()
