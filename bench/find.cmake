# Finding accounts: the quick filter's first page over WMK files of the DATA shape at 10,000
# and 1,000,000 records, against SQLite's LIKE '%text%' over the same rows (first page in
# company order). MIVO_FIND_BENCH_LARGE sets the large size (default 1000000).
add_executable(find_bench ${CMAKE_CURRENT_SOURCE_DIR}/find_bench.cpp)
target_link_libraries(find_bench PRIVATE mivo_framework mivo_test_support benchmark::benchmark SQLite::SQLite3)
mivo_defaults(find_bench)
