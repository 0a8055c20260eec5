# Building an image from loaded field groups and decoding it; loading a whole
# configuration file into the groups; mapping and comparing a 512-byte image.
orn_benchmark(NAME image_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_bench.cpp
  LIBS orn_eeprom orn_fields)
target_compile_definitions(image_bench PRIVATE ORN_SAMPLES_DIR="${CMAKE_SOURCE_DIR}/samples")
