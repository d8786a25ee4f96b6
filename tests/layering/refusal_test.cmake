# Runs the include check over the probe tree in fixture/: it must fail and name exactly the
# offending includes, none of the allowed ones.
#   cmake -DMIVO_CHECK=<check_includes.cmake> -DMIVO_FIXTURE=<fixture> -P refusal_test.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DMIVO_TREE=${MIVO_FIXTURE} -P ${MIVO_CHECK}
                RESULT_VARIABLE status ERROR_VARIABLE output OUTPUT_VARIABLE ignored)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree of offending includes")
endif()

set(expected
  [[framework/manager_probe.h: includes "app/dictionary.h" of the app layer]]
  [[framework/manager_probe.h: includes "tools/wmk/csv.h" of the tools layer]]
  [[runtime/platform/file_probe.h: includes "runtime/core/error_state.h" of the runtime layer]]
  [[runtime/values/field_probe.h: includes "framework/error_manager.h" of the framework layer]]
  [[runtime/values/field_probe.h: includes "../../framework/file_manager.h" of the framework layer]]
  [[runtime/window/engine_probe.h: includes <QWidget>]]
  [[tools/wmk/tool_probe.h: includes "framework/file_manager.h" of the framework layer]])
foreach(offence IN LISTS expected)
  string(FIND "${output}" "${offence}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not refused: ${offence}\n--- check output:\n${output}")
  endif()
endforeach()

string(REGEX MATCHALL "_probe\\.h: includes" reported "${output}")
list(LENGTH reported reported_count)
list(LENGTH expected expected_count)
if(NOT reported_count EQUAL expected_count)
  message(FATAL_ERROR "refused ${reported_count} includes, not ${expected_count}:\n${output}")
endif()
