# Record-file format benchmark: the DATA table (200-byte records, six NOCASE DUP keys) built
# through the format layer, its file size side by side with SQLite holding the same rows and
# indexes.
add_executable(wmk_bench ${CMAKE_CURRENT_SOURCE_DIR}/wmk_bench.cpp)
target_link_libraries(wmk_bench PRIVATE mivo_wmk_format SQLite::SQLite3 benchmark::benchmark)
mivo_defaults(wmk_bench)
