# Runs one fuzz target for a bounded time from a fresh, writable copy of its seeds.
#   cmake -DFUZZER=... -DSEEDS=dir -DDICTIONARY=file -DWORK=dir -P run_fuzzer.cmake
# Environment: FUZZ_SECONDS, the run's length in seconds (default 60).
# Fails on anything libFuzzer reports (crash, failed property, sanitizer report, leak,
# per-input timeout, memory limit); the input is kept in WORK/artifacts.

set(seconds 60)
if(DEFINED ENV{FUZZ_SECONDS})
  if(NOT "$ENV{FUZZ_SECONDS}" MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "FUZZ_SECONDS must be a positive whole number of seconds, not '$ENV{FUZZ_SECONDS}'")
  endif()
  set(seconds $ENV{FUZZ_SECONDS})
endif()
set(input_seconds 10)

# The source corpus is only read: libFuzzer adds its finds to the first directory.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${SEEDS}/*)
if(NOT seeds)
  message(FATAL_ERROR "no seeds in ${SEEDS}")
endif()
file(COPY ${seeds} DESTINATION ${WORK}/corpus
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

get_filename_component(name ${FUZZER} NAME)
message(STATUS "${name}: ${seconds} s from seeds ${SEEDS}")
# A hang the per-input timeout misses still ends the run.
math(EXPR hard_limit "${seconds} + 300")
execute_process(
  COMMAND ${FUZZER}
    -max_total_time=${seconds}
    -timeout=${input_seconds}
    -print_final_stats=1
    -dict=${DICTIONARY}
    -artifact_prefix=${WORK}/artifacts/
    ${WORK}/corpus
  WORKING_DIRECTORY ${WORK}
  ERROR_FILE ${WORK}/fuzz.log
  OUTPUT_FILE ${WORK}/fuzz.out
  RESULT_VARIABLE result
  TIMEOUT ${hard_limit})
file(READ ${WORK}/fuzz.log log)

string(REGEX MATCH "stat::number_of_executed_units: *([0-9]+)" executions_line "${log}")
set(executions ${CMAKE_MATCH_1})
string(REGEX MATCH "Done ([0-9]+) runs in ([0-9]+) second" done_line "${log}")
file(GLOB corpus_files ${WORK}/corpus/*)
list(LENGTH corpus_files corpus_size)
file(GLOB artifacts ${WORK}/artifacts/*)

set(broken "")
if(NOT result STREQUAL "0")
  set(broken "exit status ${result}")
elseif(log MATCHES "runtime error:|ERROR: [A-Za-z]+Sanitizer|ERROR: libFuzzer|==== property failed")
  set(broken "a report in the log")
elseif(artifacts)
  set(broken "artifacts were written")
elseif(NOT executions)
  set(broken "no final statistics")
endif()

if(broken)
  message("${log}")
  message(FATAL_ERROR "${name} failed (${broken}); reproduce with: ${FUZZER} ${artifacts}\nlog: ${WORK}/fuzz.log")
endif()
set(summary "${name}: ${executions} executions in ${seconds} s (${done_line}); corpus ${corpus_size} inputs")
file(WRITE ${WORK}/summary.txt "${summary}\n")
message("${executions_line}")
message(STATUS "${summary}")
