# Runs zel (with the switches in SWITCHES, if any) on the table SCRIPT and passes only when it ends with status 0 and its last line
# is the harness's report of no failures. A table that stops part-way with status 0 (a halt,
# a quit, an exit from a case) never reaches that line, so it fails here instead of passing
# with the cases it skipped.
# With STACK_BYTES, zel runs with that limit on its stack.
set(runner)
if(STACK_BYTES)
  set(runner prlimit --stack=${STACK_BYTES})
endif()
execute_process(COMMAND ${runner} ${ZEL} ${SWITCHES} ${SCRIPT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
message("${out}")
if(err)
  message("${err}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zel ${SCRIPT} ended with status ${status}")
endif()
if(NOT out MATCHES "(^|\n)[0-9]+ passed, 0 failed\n?$")
  message(FATAL_ERROR "zel ${SCRIPT} ended without the report of its cases")
endif()
