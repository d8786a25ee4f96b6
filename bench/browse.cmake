# Browse benchmark: the browse list's moves over WMK files of the DATA shape at 10,000 and
# 1,000,000 records (opening, a row down at the last row, page down, to the end, a thumb drag,
# a locator key, the rebuild after an insert, a typed name), and the page painted in the Qt
# list when the desktop display is built. MIVO_BROWSE_BENCH_LARGE sets the large size
# (default 1000000).
add_executable(browse_bench ${CMAKE_CURRENT_SOURCE_DIR}/browse_bench.cpp)
target_link_libraries(browse_bench PRIVATE mivo_framework mivo_test_support benchmark::benchmark)
if(MIVO_GUI)
  target_link_libraries(browse_bench PRIVATE mivo_display_qt)
  target_compile_definitions(browse_bench PRIVATE MIVO_BENCH_QT=1)
endif()
mivo_defaults(browse_bench)
