# The WMK driver's trace log: settings from the system profile, trace lines, and the
# declaration, record and key dumps written with details on.
mivo_library(mivo_wmk_trace SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/trace_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dump_hex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dump_declaration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dump_record.cpp
  # the bridge from the driver's trace hook (the hook's types are declared in wmk_driver.h)
  ${CMAKE_CURRENT_LIST_DIR}/trace_hook.cpp
  DEPS mivo_files mivo_platform mivo_core mivo_values)
