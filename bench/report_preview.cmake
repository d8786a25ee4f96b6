# Report-to-preview benchmark: the report and process classes driving the accounts report over
# a WMK DATA file of 100,000 records on timer events into preview pages (records and pages per
# second, the longest timer event), and the preview paged through 4,000 pages (the longest
# wait for a page, its picture drawn as the display draws it).
# MIVO_REPORT_BENCH_RECORDS sets another record count.
if(MIVO_GUI)
  add_executable(report_preview_bench ${CMAKE_CURRENT_SOURCE_DIR}/report_preview_bench.cpp
                 ${PROJECT_SOURCE_DIR}/tests/runtime/display/qt/lsan_suppressions.cpp)
  target_link_libraries(report_preview_bench PRIVATE mivo_framework mivo_print_qt mivo_views
                        mivo_wmk mivo_resources mivo_test_support benchmark::benchmark)
  mivo_defaults(report_preview_bench)
endif()
