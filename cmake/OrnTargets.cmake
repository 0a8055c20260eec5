# Helpers that give every library, program and test of the project the same
# language level, warnings and include root.

set(ORN_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)

function(orn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wformat=2 -Werror)
endfunction()

# orn_library(NAME <target> [SOURCES ...] [PUBLIC ...] [PRIVATE ...])
# Without SOURCES every .cpp of the calling folder is compiled.
function(orn_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  # Each library's headers are reached as "<folder>/<file>.h" through an
  # include root of its own that holds only its folder, so a file can include
  # only what its library links: an include that crosses the layers the wrong
  # way does not compile.
  file(RELATIVE_PATH folder ${ORN_SOURCE_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include-roots/${ARG_NAME})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${ARG_NAME} PUBLIC ${root})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  orn_warnings(${ARG_NAME})
endfunction()

# orn_program(NAME <target> SOURCES ... [LIBS ...] [STATIC_RUNTIME])
# STATIC_RUNTIME links the C++ runtime into the program, for the programs
# started once per command: the dynamic loader then maps and binds only the
# C library at start-up, instead of also libstdc++ and libgcc_s and their
# thousands of symbol bindings. Not for a program that loads other C++
# shared libraries (Qt): two copies of the runtime would meet there. Not
# under the sanitizers, whose run-time library brings its own allocator.
function(orn_program)
  cmake_parse_arguments(ARG "STATIC_RUNTIME" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  target_link_options(${ARG_NAME} PRIVATE -Wl,-O1,--as-needed)
  if(ARG_STATIC_RUNTIME AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    target_link_options(${ARG_NAME} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  orn_warnings(${ARG_NAME})
  install(TARGETS ${ARG_NAME} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# orn_test(NAME <target> [SOURCES ...] LIBS ...)
# Without SOURCES every *_test.cpp of the calling folder is compiled into one
# test program; each TEST becomes its own CTest case. A parameterised case is
# named by its suite's name generator alone: the printed parameter (a byte
# dump or a pointer, different on every build) stays out of the CTest name.
function(orn_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  orn_warnings(${ARG_NAME})
  target_compile_definitions(${ARG_NAME} PRIVATE ORN_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES NO_PRETTY_TYPES
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
