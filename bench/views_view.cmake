# View benchmark: browse-like reads and filtered range scans over WMK files of the DATA shape,
# and an order matching no key sorted through the ordered buffer beside SQLite's ORDER BY on
# an unindexed column, in the same run. MIVO_VIEW_BENCH_LARGE sets the large size
# (default 1000000; e.g. 100000 for a quick run).
add_executable(views_view_bench ${CMAKE_CURRENT_SOURCE_DIR}/views_view_bench.cpp)
target_link_libraries(views_view_bench PRIVATE mivo_views mivo_wmk mivo_test_support SQLite::SQLite3
                      benchmark::benchmark)
mivo_defaults(views_view_bench)
