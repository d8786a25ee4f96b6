# Queue benchmarks: sorting against std::stable_sort, switching cached orders, reads.
add_executable(queue_bench ${CMAKE_CURRENT_LIST_DIR}/queue_bench.cpp)
target_link_libraries(queue_bench PRIVATE mivo_queue benchmark::benchmark)
mivo_defaults(queue_bench)
