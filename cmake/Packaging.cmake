# The Debian package velbo7t-check_<version>_amd64.deb (cpack -G DEB in a Linux build): the
# command-line tool and the virtual register under /usr, each with its man page, and the tool's
# message catalogues.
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
# velbo7t-check's page in Russian too, as its messages are (man finds it by LANG): made from the
# English page by po4a through the catalogue po/man/ru.po, so the two say the same. A paragraph
# the catalogue lacks comes out in English here; the test cli.man.catalogues fails on it
# (tools/update-man-po.sh).
find_program(VELBO_PO4A po4a)
if(NOT VELBO_PO4A)
  message(WARNING "po4a is missing (tools/install-deps.sh installs it): "
                  "the Russian man page cannot be made")
endif()
# --force: with --destdir po4a 0.69 judges whether the page is current by a file of the same name
# below the working directory, not by the one it writes.
set(translated ${PROJECT_BINARY_DIR}/man-po4a/man/ru/velbo7t-check.1)
add_custom_command(
  OUTPUT ${translated}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man-po4a
  COMMAND ${VELBO_PO4A} --no-update --force --keep 0 --srcdir ${PROJECT_SOURCE_DIR}
          --destdir ${PROJECT_BINARY_DIR}/man-po4a ${PROJECT_SOURCE_DIR}/po/man/po4a.cfg
  DEPENDS ${PROJECT_SOURCE_DIR}/po/man/po4a.cfg ${PROJECT_SOURCE_DIR}/po/man/ru.po
          ${PROJECT_SOURCE_DIR}/cli/man/velbo7t-check.1
  COMMENT "Translating the man page velbo7t-check.1 into Russian"
  VERBATIM)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/man/ru/velbo7t-check.1.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${translated} -DOUT=${PROJECT_BINARY_DIR}/man/ru/velbo7t-check.1
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/ManPageVersion.cmake
  COMMAND ${VELBO_GZIP} -9nf -k ${PROJECT_BINARY_DIR}/man/ru/velbo7t-check.1
  DEPENDS ${translated} ${PROJECT_SOURCE_DIR}/cmake/ManPageVersion.cmake
  COMMENT "Compressing the Russian man page velbo7t-check.1"
  VERBATIM)
add_custom_target(velbo_man_pages ALL DEPENDS ${VELBO_MAN_OUTPUTS}
                                              ${PROJECT_BINARY_DIR}/man/ru/velbo7t-check.1.gz)
install(FILES ${VELBO_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/man/ru/velbo7t-check.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)

# velbo7t-check's message catalogues (cmake/Catalogues.cmake), where the C library's gettext
# looks for them.
install(DIRECTORY ${PROJECT_BINARY_DIR}/cli/locale/ DESTINATION ${CMAKE_INSTALL_LOCALEDIR})

# For a monitoring system (monitor/): the keys for Zabbix's agent where Debian's zabbix-agent reads
# its configuration (kept as a configuration file of this package, so that a change made there
# stays; the agent itself is not needed, the file lies there unread without it), and the template
# to import into the Zabbix server.
set(VELBO_ZABBIX_CONF_DIR /etc/zabbix/zabbix_agentd.conf.d)
install(FILES ${PROJECT_SOURCE_DIR}/monitor/zabbix/velbo7t-check.conf
        DESTINATION ${VELBO_ZABBIX_CONF_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/monitor/zabbix/velbo7t-template.yaml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velbo7t-check/zabbix)
file(WRITE ${PROJECT_BINARY_DIR}/deb/conffiles "${VELBO_ZABBIX_CONF_DIR}/velbo7t-check.conf\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/conffiles)

# Debian's policy files: the copyright and, for a native package, changelog.gz. The changelog's
# date is the last commit's (SOURCE_DATE_EPOCH when set), so the same tree makes the same package.
set(VELBO_DEB_MAINTAINER "Velbo7TInfo <maintainers@users.noreply.c-seed-e59125df.example>")
set(VELBO_DEB_DOC ${CMAKE_INSTALL_DATADIR}/doc/velbo7t-check)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VELBO_DEB_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE VELBO_DEB_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT VELBO_DEB_EPOCH)
    set(VELBO_DEB_EPOCH 0)
  endif()
endif()
execute_process(COMMAND date -u -R -d @${VELBO_DEB_EPOCH}
                OUTPUT_VARIABLE VELBO_DEB_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
set(MAINTAINER ${VELBO_DEB_MAINTAINER})
set(DATE ${VELBO_DEB_DATE})
configure_file(${PROJECT_SOURCE_DIR}/tools/deb/changelog.in ${PROJECT_BINARY_DIR}/deb/changelog
               @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/deb/changelog.gz
  COMMAND ${VELBO_GZIP} -9nf -k ${PROJECT_BINARY_DIR}/deb/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/deb/changelog
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(velbo_deb_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/deb/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/deb/changelog.gz ${PROJECT_SOURCE_DIR}/tools/deb/copyright
        DESTINATION ${VELBO_DEB_DOC})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velbo7t-check)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Where the tree installs (the release preset: /usr), so that the packaged program finds its
# catalogues where the package puts them (VELBO_LOCALEDIR, cmake/Catalogues.cmake).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT ${VELBO_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check the serial link to a Velbo-7T fiscal cash register")
set(CPACK_PACKAGE_DESCRIPTION
    "velbo7t-check opens a serial port, makes sure a Velbo-7T register answers,\n"
    "and prints its KKM number and firmware version, or why the link failed.\n"
    "velbo7t-sim is a virtual Velbo-7T on a pseudo-terminal for trying it\n"
    "without a register.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # velbo7t-check_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)   # Depends: from the programs' libraries (dpkg-shlibdeps)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
# A Debian package installs under /usr only: another prefix's tree (the default /usr/local) makes
# none.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  include(CPack)
else()
  message(STATUS "No Debian package from this tree: it installs under ${CMAKE_INSTALL_PREFIX}, "
                 "a package under /usr (the release preset's tree makes it)")
endif()
