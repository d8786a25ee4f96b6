# Tests of the WMK driver: operations, crash safety, sharing between processes, transactions.
mivo_test(wmk_driver_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/driver_ops_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_sharing_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_admin_test.cpp
  DEPS mivo_wmk mivo_test_support)
mivo_test(wmk_driver_crash_tests SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/driver_crash_test.cpp
  DEPS mivo_wmk mivo_test_support LABELS long)
