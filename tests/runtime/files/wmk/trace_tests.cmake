# Tests of the WMK driver's trace log: settings, trace lines, the detail dumps and the bridge
# from the driver's trace hook.
mivo_test(wmk_trace_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/trace_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_dump_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_hook_test.cpp
  DEPS mivo_wmk_trace mivo_test_support)
