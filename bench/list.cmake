# A message list that takes 100,000 lines through the Qt view offscreen: the
# time a line takes at the start and at the end.
if(ORN_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  orn_benchmark(NAME list_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/list_bench.cpp
    LIBS orn_qt orn_shell Qt6::Widgets)
endif()
