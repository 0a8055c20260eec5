# Driver request round trips: in process, through the daemon, and a bare Unix-socket floor.
orn_benchmark(NAME channel_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/channel_bench.cpp
  LIBS orn_sim orn_platform)
