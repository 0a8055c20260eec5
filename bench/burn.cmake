# A production burn without tests of a 512-byte image on a simulated device
# whose EEPROM takes its real write time.
orn_benchmark(NAME burn_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/burn_bench.cpp
  LIBS orn_ethernet orn_sim)
target_compile_definitions(burn_bench PRIVATE ORN_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
