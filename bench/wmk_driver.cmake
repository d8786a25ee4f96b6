# The WMK driver side by side with SQLite on the DATA table (six STRING fields, six NOCASE DUP
# keys): bulk ADD in one transaction, durable single ADDs, a scan in key order, GETs by key
# value and the file sizes.
add_executable(wmk_driver_bench ${CMAKE_CURRENT_SOURCE_DIR}/wmk_driver_bench.cpp)
target_link_libraries(wmk_driver_bench PRIVATE mivo_wmk mivo_files SQLite::SQLite3
                      benchmark::benchmark)
mivo_defaults(wmk_driver_bench)
