# Fuzz targets of the views area: the expression compiler and evaluator.
mivo_fuzzer(views_expression_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/views_expression_fuzz.cpp DEPS mivo_views)
