# velbo7t-check's message catalogues, po/LANG.po, checked and compiled by msgfmt into
# cli/locale/LANG/LC_MESSAGES/velbo7t-check.mo. On Linux the program reads them through the C
# library's gettext: from there when it runs in this build tree (its own folder), else from the
# install prefix's locale folder, where cmake/Packaging.cmake installs them (/usr/share/locale in
# the Debian package, whose tree is configured with the prefix /usr). Debian's MinGW has no gettext: the Windows program carries
# them inside (cmake/EmbedCatalogues.cmake) and reads them itself (MessagesCompiled.cpp).
find_program(VELBO_MSGFMT msgfmt REQUIRED)
file(GLOB VELBO_PO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
set(VELBO_CATALOGUE_DIR ${CMAKE_CURRENT_BINARY_DIR}/locale)
set(VELBO_CATALOGUES)
set(VELBO_CATALOGUE_LANGUAGES)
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
  list(APPEND VELBO_CATALOGUE_LANGUAGES ${language})
endforeach()

if(WIN32)
  set(embedded ${CMAKE_CURRENT_BINARY_DIR}/CompiledCatalogues.cpp)
  string(REPLACE ";" "|" catalogues "${VELBO_CATALOGUES}")
  string(REPLACE ";" "|" languages "${VELBO_CATALOGUE_LANGUAGES}")
  add_custom_command(
    OUTPUT ${embedded}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${embedded} -DCATALOGUES=${catalogues}
            -DLANGUAGES=${languages} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedCatalogues.cmake
    DEPENDS ${VELBO_CATALOGUES} ${PROJECT_SOURCE_DIR}/cmake/EmbedCatalogues.cmake
    COMMENT "Building the catalogues into the program"
    VERBATIM)
  target_sources(velbo_cli PRIVATE src/MessagesCompiled.cpp ${embedded})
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
