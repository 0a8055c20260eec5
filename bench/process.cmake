# Whole processes against baselines in one run (bench/run_process_bench.sh):
# orn62xx --help and sense against a program linked to nothing (and, for
# the floor, one linked to the C library alone), burns of
# 256 and 512 bytes at the modelled write time against sleep of the device's
# time, ledger status and export time and peak memory, on ledgers of 0,
# 100,000 and 1,000,000 records.
add_executable(bare_program ${CMAKE_CURRENT_SOURCE_DIR}/bare_program.cpp)
target_compile_options(bare_program PRIVATE -O2 -fno-pie -fno-stack-protector -fno-exceptions
  -fno-asynchronous-unwind-tables -fcf-protection=none)
target_link_options(bare_program PRIVATE -nostdlib -static -no-pie)
# The floor every dynamically linked program pays: a program that does
# nothing, linked to the C library alone.
add_executable(libc_program ${CMAKE_CURRENT_SOURCE_DIR}/libc_program.cpp)
target_compile_options(libc_program PRIVATE -O2)
target_link_options(libc_program PRIVATE -Wl,--as-needed)
orn_benchmark(NAME process_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/process_bench.cpp
  LIBS orn_ledger)
target_compile_definitions(process_bench PRIVATE ORN_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
add_dependencies(process_bench bare_program libc_program orn62xx orn62xx-simd)
