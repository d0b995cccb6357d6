# Redraws the icon with res/make-icon.py and compares it with the committed res/Velbo7TInfo.ico.
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${OUTPUT} RESULT_VARIABLE drawn)
if(NOT drawn EQUAL 0)
  message(FATAL_ERROR "make-icon.py failed: ${drawn}")
endif()
file(SHA256 ${OUTPUT} redrawn_hash)
file(SHA256 ${COMMITTED} committed_hash)
if(NOT redrawn_hash STREQUAL committed_hash)
  message(FATAL_ERROR "res/Velbo7TInfo.ico is not what res/make-icon.py draws: run the script and "
                      "commit the icon")
endif()
message(STATUS "res/Velbo7TInfo.ico is what res/make-icon.py draws")
