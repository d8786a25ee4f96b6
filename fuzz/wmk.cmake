# Record-file format fuzzers: page reader, run expansion, record parser, definition parser.
foreach(what page expand record definition)
  mivo_fuzzer(wmk_${what}_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wmk_${what}_fuzz.cpp DEPS mivo_wmk_format)
endforeach()
# The driver's whole OPEN path (recovery included) and reads in every order on a mutated file.
mivo_fuzzer(wmk_open_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wmk_open_fuzz.cpp DEPS mivo_wmk)
