# Tests of the WMK driver's trace log: settings, trace lines and the detail dumps.
mivo_test(wmk_trace_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/trace_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_dump_test.cpp
  DEPS mivo_wmk_trace)
