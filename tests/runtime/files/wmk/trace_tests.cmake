# Tests of the WMK driver's trace log: settings, trace lines and the detail dumps.
set(MIVO_WMK_TRACE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/trace_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_dump_test.cpp)
# The hook bridge is tested once the driver's header declares the hook (see trace.cmake).
set(MIVO_WMK_DRIVER_HEADER ${PROJECT_SOURCE_DIR}/runtime/files/wmk/wmk_driver.h)
if(EXISTS ${MIVO_WMK_DRIVER_HEADER})
  file(STRINGS ${MIVO_WMK_DRIVER_HEADER} MIVO_WMK_TRACE_EVENT REGEX "struct TraceEvent")
  if(MIVO_WMK_TRACE_EVENT)
    list(APPEND MIVO_WMK_TRACE_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/trace_hook_test.cpp)
  endif()
endif()
mivo_test(wmk_trace_tests SOURCES ${MIVO_WMK_TRACE_TEST_SOURCES} DEPS mivo_wmk_trace mivo_test_support)
