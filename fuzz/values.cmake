# Value-type fuzzers: picture compiling, FORMAT and DEFORMAT.
mivo_fuzzer(values_picture_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/values_picture_fuzz.cpp DEPS mivo_values)
