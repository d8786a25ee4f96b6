# The WMK driver: operations, sharing between stations, crash-safe commits, recovery and
# transactions, over the record-file format.
mivo_library(mivo_wmk SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/physical_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_release.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wmk_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_locks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_admin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transaction_commit.cpp
  DEPS mivo_wmk_trace mivo_wmk_format mivo_files mivo_platform mivo_core mivo_values)
