# Report benchmark: the accounts report over a WMK DATA file of 100,000 records, read in
# company order, laid out into page files (preview) and printed to the PDF device: pages per
# second and the growth of resident memory while the pages pile up.
# MIVO_REPORT_BENCH_RECORDS sets another record count.
if(MIVO_GUI)
  add_executable(report_bench ${CMAKE_CURRENT_SOURCE_DIR}/report_bench.cpp
                 ${PROJECT_SOURCE_DIR}/tests/runtime/display/qt/lsan_suppressions.cpp)
  target_link_libraries(report_bench PRIVATE mivo_print_qt mivo_views mivo_wmk mivo_resources
                        mivo_test_support benchmark::benchmark)
  mivo_defaults(report_bench)
endif()
