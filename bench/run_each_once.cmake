# Runs every benchmark of tolvis_bench briefly, as the test run does, so that
# the benchmarks keep building and running without a Release build of their
# own. The figures of such a run mean nothing; what is checked is that each
# benchmark ran to its end without an error, and that no benchmark family
# was left out.
#
#   cmake -DBENCH=path/to/tolvis_bench -DOUT=result.json -P run_each_once.cmake
#
# --benchmark_min_time is in seconds (Google Benchmark 1.7: a number without
# a unit). BM_ManyDevices runs at its smallest count of devices only: the
# larger counts run the same code, for a minute and more than a gigabyte.
cmake_minimum_required(VERSION 3.25)
foreach(variable BENCH OUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run_each_once.cmake needs -D${variable}=...")
  endif()
endforeach()
set(filter "-BM_ManyDevices/[0-9]{4,}/")

execute_process(COMMAND ${BENCH} --benchmark_list_tests=true
  OUTPUT_VARIABLE all_listed RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BENCH} --benchmark_list_tests failed: ${status}")
endif()
execute_process(COMMAND ${BENCH} --benchmark_list_tests=true --benchmark_filter=${filter}
  OUTPUT_VARIABLE listed RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BENCH} --benchmark_list_tests --benchmark_filter=${filter} failed: ${status}")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" expected "${listed}")
string(REGEX REPLACE "\n$" "" all_listed "${all_listed}")
string(REPLACE "\n" ";" all_names "${all_listed}")
if(NOT expected)
  message(FATAL_ERROR "${BENCH} lists no benchmarks")
endif()

file(REMOVE ${OUT})
execute_process(COMMAND ${BENCH} --benchmark_filter=${filter} --benchmark_min_time=0.01
                        --benchmark_out=${OUT} --benchmark_out_format=json
  RESULT_VARIABLE status TIMEOUT 240)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BENCH} failed: ${status}")
endif()
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "${BENCH} wrote no results to ${OUT}")
endif()

file(READ ${OUT} results)
string(JSON count LENGTH "${results}" benchmarks)
set(ran "")
set(failures "")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${results}" benchmarks ${i} name)
    string(JSON failed ERROR_VARIABLE no_error GET "${results}" benchmarks ${i} error_occurred)
    if(failed)
      string(JSON why ERROR_VARIABLE no_message GET "${results}" benchmarks ${i} error_message)
      list(APPEND failures "${name}: ${why}")
    endif()
    list(APPEND ran "${name}")
  endforeach()
endif()

foreach(name IN LISTS expected)
  if(NOT name IN_LIST ran)
    list(APPEND failures "${name}: listed but not run")
  endif()
endforeach()
# Every family (the name before the first '/') runs at least once, whatever
# the filter leaves out.
set(families "")
foreach(name IN LISTS all_names)
  string(REGEX REPLACE "/.*" "" family "${name}")
  list(APPEND families "${family}")
endforeach()
set(ran_families "")
foreach(name IN LISTS ran)
  string(REGEX REPLACE "/.*" "" family "${name}")
  list(APPEND ran_families "${family}")
endforeach()
list(REMOVE_DUPLICATES families)
foreach(family IN LISTS families)
  if(NOT family IN_LIST ran_families)
    list(APPEND failures "${family}: no instance run")
  endif()
endforeach()

list(LENGTH ran ran_count)
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "benchmarks that did not run to their end:\n  ${text}")
endif()
message(STATUS "${ran_count} benchmarks ran once each, without an error")
