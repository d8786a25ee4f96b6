# Report engine fuzzers: the metafile player over any bytes (page files included).
mivo_fuzzer(report_metafile_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/report_metafile_fuzz.cpp DEPS mivo_report)
