# Fuzz targets of the views area. The library is built with coverage feedback so that the
# fuzzer can steer into the compiler and evaluator.
target_compile_options(mivo_views PRIVATE -fsanitize=fuzzer-no-link)
mivo_fuzzer(views_expression_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/views_expression_fuzz.cpp DEPS mivo_views)
