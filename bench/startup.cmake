# Time from process start to the device chooser shown (offscreen), and the
# resident memory then.
if(ORN_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  orn_benchmark(NAME startup_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.cpp
    LIBS orn_app orn_qt orn_sim Qt6::Widgets)
endif()
