# Runs one program with its arguments and checks its exit status and that its output (standard
# output and error together) matches a pattern: the first commands a newcomer types.
# -DPROGRAM=… -DARGS="a;b" -DWANT_RC=0 -DPATTERN=regex [-DTIMEOUT=seconds, 60 by default]
if(NOT TIMEOUT)
  set(TIMEOUT 60)
endif()
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT ${TIMEOUT})
if(NOT rc EQUAL WANT_RC)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} exited with ${rc}, expected ${WANT_RC}\n${out}\n${err}")
endif()
if(NOT "${out}${err}" MATCHES "${PATTERN}")
  message(FATAL_ERROR "${PROGRAM} ${ARGS}: no match for \"${PATTERN}\" in\n${out}\n${err}")
endif()
