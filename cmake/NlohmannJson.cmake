# nlohmann/json (Debian's nlohmann-json3-dev, header-only) as the target nlohmann_json::nlohmann_json
# for every build. The MinGW builds take the same headers, but the cross compiler must not see the
# host's /usr/include as a whole: a directory of their own holds only a link to the library's.
if(NOT WIN32)
  find_package(nlohmann_json 3 REQUIRED)
  return()
endif()

find_path(VELBO_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELBO_NLOHMANN_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found in /usr/include (apt-get install nlohmann-json3-dev)")
endif()
set(VELBO_NLOHMANN_ONLY ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${VELBO_NLOHMANN_ONLY})
file(CREATE_LINK ${VELBO_NLOHMANN_INCLUDE}/nlohmann ${VELBO_NLOHMANN_ONLY}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${VELBO_NLOHMANN_ONLY})
