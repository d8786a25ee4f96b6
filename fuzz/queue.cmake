# Queue fuzzers: the record compression round trip and the reader of compressed text.
mivo_fuzzer(queue_compression_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/queue_compression_fuzz.cpp DEPS mivo_queue)
