# The Debian package velbo7t-check_<version>_amd64.deb (cpack -G DEB in a Linux build): the
# command-line tool and the virtual register under /usr, each with its man page.
include(GNUInstallDirs)

install(TARGETS velbo7t-check velbo7t-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages carry the version and go in compressed, as Debian keeps them.
find_program(VELBO_GZIP gzip REQUIRED)
set(VELBO_MAN_PAGES cli/man/velbo7t-check.1 sim/man/velbo7t-sim.1)
set(VELBO_MAN_OUTPUTS)
foreach(page ${VELBO_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  set(VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${name} @ONLY)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/${name}.gz
    COMMAND ${VELBO_GZIP} -9nf -k ${PROJECT_BINARY_DIR}/man/${name}
    DEPENDS ${PROJECT_BINARY_DIR}/man/${name}
    COMMENT "Compressing the man page ${name}"
    VERBATIM)
  list(APPEND VELBO_MAN_OUTPUTS ${PROJECT_BINARY_DIR}/man/${name}.gz)
endforeach()
add_custom_target(velbo_man_pages ALL DEPENDS ${VELBO_MAN_OUTPUTS})
install(FILES ${VELBO_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velbo7t-check)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Velbo7TInfo <velbo7tinfo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check the serial link to a Velbo-7T fiscal cash register")
set(CPACK_PACKAGE_DESCRIPTION
    "velbo7t-check opens a serial port, makes sure a Velbo-7T register answers, and prints its\n"
    "KKM number and firmware version, or why the link failed. velbo7t-sim is a virtual\n"
    "Velbo-7T on a pseudo-terminal for trying it without a register.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # velbo7t-check_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)   # Depends: from the programs' libraries (dpkg-shlibdeps)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
