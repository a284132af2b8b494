# Runs zel's console window (--gui) on the steps of a table (the environment names the file
# in ZEL_HEADLESS_STEPS), with the script SCRIPT when one is given, in the run's folder
# RUN_FOLDER; passes only when zel ends with status 0, its standard output equals the file
# EXPECTED, and each picture the steps wrote in RUN_FOLDER that has a picture of the same name
# beside the table matches it: at most 0.5% of the pixels differ by more than 8 of 255
# (ImageMagick's compare).
set(command ${ZEL} --gui)
if(SCRIPT)
  list(APPEND command ${SCRIPT})
endif()
execute_process(COMMAND ${command} WORKING_DIRECTORY ${RUN_FOLDER} OUTPUT_VARIABLE out ERROR_VARIABLE err
  RESULT_VARIABLE status)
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
get_filename_component(table_folder ${EXPECTED} DIRECTORY)
file(GLOB pictures RELATIVE ${RUN_FOLDER} ${RUN_FOLDER}/*.png)
foreach(picture ${pictures})
  if(NOT EXISTS ${table_folder}/${picture})
    continue()
  endif()
  execute_process(COMMAND compare -metric AE -fuzz 3.14% ${RUN_FOLDER}/${picture} ${table_folder}/${picture} null:
    ERROR_VARIABLE differing RESULT_VARIABLE compared)
  execute_process(COMMAND identify -format "%[fx:w*h]" ${table_folder}/${picture} OUTPUT_VARIABLE pixels)
  # compare answers 1 for pictures that differ and 2 for pictures it cannot compare (two sizes).
  if(compared GREATER 1 OR NOT differing MATCHES "^[0-9.e+]+$")
    message(FATAL_ERROR "${picture} cannot be compared with the picture beside the table: ${differing}")
  endif()
  math(EXPR allowed "${pixels} / 200")
  if(differing GREATER allowed)
    message(FATAL_ERROR "${picture}: ${differing} of ${pixels} pixels differ from the picture beside the table")
  endif()
endforeach()
