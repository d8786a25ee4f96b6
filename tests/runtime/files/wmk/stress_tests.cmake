# The storage engine under stress (long set): power cuts at every moment of commits and of
# recovery, I/O errors at every operation, four stations at once on one shared file.
# Sizes: MIVO_STRESS_SCALE, MIVO_STRESS_SECONDS, MIVO_STRESS_SEED (docs/robustness.md).
foreach(part power_cut io_error stations)
  mivo_test(wmk_stress_${part}_tests SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/stress_${part}_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stress_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stress_workload.cpp
    DEPS mivo_wmk LABELS long)
endforeach()
