# Runs zel on the steps of a table (the environment names the file in ZEL_HEADLESS_STEPS),
# with the script SCRIPT when one is given, in the folder it starts in; passes only when zel
# ends with status 0 and its standard output equals the file EXPECTED.
set(command ${ZEL})
if(SCRIPT)
  list(APPEND command ${SCRIPT})
endif()
execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(err)
  message("${err}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zel ended with status ${status}; its output:\n${out}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the output differs from ${EXPECTED}:\n--- output\n${out}--- expected\n${expected}")
endif()
