# The Windows build's tests run under Wine as CTest tests of the Windows build tree.
#   - Every Windows program a test names runs through tools/wine/wine.sh (CTest's cross-compiling
#     emulator, `wine.sh DIR test`), in a Wine prefix of this tree's own (build/win-*/wine).
#   - Fixture "wine": the prefix is made and its wineserver started before the first test, and
#     ended after the last.
#   - velbo_register(): a fixture with the Linux build's velbo7t-sim linked as COMn, for the tests
#     of one register scenario.
# The register is the Linux tree's own velbo7t-sim target, imported from the file that tree exports
# (VelboHostTools.cmake); tools/build-windows.sh configures the Linux tree first and names it here.
set(VELBO_WINE ${PROJECT_SOURCE_DIR}/tools/wine/wine.sh)
set(VELBO_WINE_DIR ${PROJECT_BINARY_DIR}/wine)
set(VELBO_HOST_TOOLS "" CACHE FILEPATH
    "The Linux tree's VelboHostTools.cmake: its velbo7t-sim, the register the Windows tests talk to")
if(NOT EXISTS "${VELBO_HOST_TOOLS}")
  message(FATAL_ERROR "The Windows tests need the Linux tree's velbo7t-sim: configure the Linux "
                      "tree (cmake --preset linux) and pass its VelboHostTools.cmake as "
                      "-DVELBO_HOST_TOOLS=..., as tools/build-windows.sh does "
                      "(VELBO_HOST_TOOLS is '${VELBO_HOST_TOOLS}')")
endif()
include(${VELBO_HOST_TOOLS})
set(VELBO_SIM $<TARGET_FILE:host::velbo7t-sim>)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELBO_WINE} ${VELBO_WINE_DIR} test)
endif()

function(velbo_wine_fixture)
  add_test(NAME wine.init COMMAND ${VELBO_WINE} ${VELBO_WINE_DIR} init ${CMAKE_SYSTEM_PROCESSOR})
  add_test(NAME wine.stop COMMAND ${VELBO_WINE} ${VELBO_WINE_DIR} stop)
  # The first start makes the prefix (wineboot), which takes a while.
  set_tests_properties(wine.init PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()

# velbo_register(NAME COM [OPTION...]): fixture register.NAME, velbo7t-sim OPTIONs on COM<COM>;
# no OPTION leaves COM<COM> without a device. Sets VELBO_REGISTER_LOG to the Windows name of the
# register's request log (one line a request, see velbo7t-sim --log), VELBO_REGISTER_UNIX_LOG to
# its Unix path.
function(velbo_register name com)
  set(log ${VELBO_WINE_DIR}/registers/${name}.requests)
  set(options ${ARGN})
  if(NOT options)
    set(options none)
  endif()
  add_test(NAME register.${name}.start
           COMMAND ${VELBO_WINE} ${VELBO_WINE_DIR} register ${com} ${VELBO_SIM} ${log} ${options})
  add_test(NAME register.${name}.stop COMMAND ${VELBO_WINE} ${VELBO_WINE_DIR} unregister ${com})
  set_tests_properties(register.${name}.start PROPERTIES
                       FIXTURES_SETUP register.${name} FIXTURES_REQUIRED wine)
  set_tests_properties(register.${name}.stop PROPERTIES FIXTURES_CLEANUP register.${name})
  velbo_windows_path(windows_log ${log})
  set(VELBO_REGISTER_LOG "${windows_log}" PARENT_SCOPE)
  set(VELBO_REGISTER_UNIX_LOG "${log}" PARENT_SCOPE)
endfunction()

# velbo_windows_path(VAR PATH): the Windows name of an absolute path, as Wine maps it (Z:).
function(velbo_windows_path var path)
  string(REPLACE "/" "\\" windows_path "Z:${path}")
  set(${var} "${windows_path}" PARENT_SCOPE)
endfunction()
