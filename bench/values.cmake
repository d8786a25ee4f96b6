# Value-type benchmarks: FORMAT and DEFORMAT throughput of dates, times and numbers.
add_executable(values_bench ${CMAKE_CURRENT_SOURCE_DIR}/values_bench.cpp)
target_link_libraries(values_bench PRIVATE mivo_values benchmark::benchmark)
mivo_defaults(values_bench)
