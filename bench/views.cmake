# Expression benchmark: a query-by-example filter evaluated over an in-memory table of records,
# side by side with SQLite evaluating the same WHERE clause over the same rows in memory.
add_executable(views_expression_bench ${CMAKE_CURRENT_SOURCE_DIR}/views_expression_bench.cpp)
target_link_libraries(views_expression_bench PRIVATE mivo_views SQLite::SQLite3 benchmark::benchmark)
mivo_defaults(views_expression_bench)
