# Header-only libraries of a cross build, taken from the build machine's Debian packages as they are.
# Their files live in /usr/include, which a cross compiler must never search (its C library
# headers would shadow the target's), so each library gets a folder of links to its own headers.
set(host_headers "${PROJECT_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(entry nlohmann asio asio.hpp)
  if(NOT EXISTS "/usr/include/${entry}")
    message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/deps.sh")
  endif()
  file(CREATE_LINK "/usr/include/${entry}" "${host_headers}/${entry}" SYMBOLIC)
endforeach()

# Asio comes along with JSON: the core includes both.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${host_headers}")
add_library(utf8cpp INTERFACE IMPORTED)
set_target_properties(utf8cpp PROPERTIES INTERFACE_INCLUDE_DIRECTORIES /usr/include/utf8cpp)
