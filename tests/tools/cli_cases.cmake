# Runs of the real cdm-call binary, stdout compared byte for byte, exit status checked.
# The Windows build runs cdm-call.exe under wine with the same cases and the same
# expected bytes.
set(_cli_case ${CMAKE_CURRENT_SOURCE_DIR}/cli_case.sh)
set(_fixture ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/four-documents)

function(cli_case name)
  add_test(NAME cli.${name} COMMAND bash ${_cli_case} ${ARGN})
  set_tests_properties(cli.${name} PROPERTIES LABELS cli ${CDM_TEST_RUNTIME_PROPERTIES})
endfunction()

set(_rows "[{\"doc_id\":\"DOC-2024-001\",\"doc_type\":\"Tax Invoice\",\"date\":\"2024-11-01\",\"party\":\"Reliance Industries Ltd\",\"total_amount\":145000.0,\"tax_amount\":26100.0,\"status\":\"Verified & Merkle Sealed\"},{\"doc_id\":\"DOC-2024-002\",\"doc_type\":\"Bank Statement\",\"date\":\"2024-11-05\",\"party\":\"HDFC Bank Corporate\",\"total_amount\":5000000.0,\"tax_amount\":0.0,\"status\":\"Structured to Parquet\"},{\"doc_id\":\"DOC-2024-003\",\"doc_type\":\"Medical Claim\",\"date\":\"2024-11-08\",\"party\":\"Apollo Hospitals Ltd\",\"total_amount\":87500.0,\"tax_amount\":4375.0,\"status\":\"Extracted via OCR Restorer\"}]")

set(_q query_cdm_matrix)
set(_i ingest_documents_folder)
set(_call ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:cdm-call>)
# The transport's origin as this platform's web view spells it.
if(CDM_PLATFORM STREQUAL "windows")
  set(_transport_origin http://brelvanth-ipc.localhost)
else()
  set(_transport_origin brelvanth-ipc://localhost)
endif()

cli_case(query_answer 0 "\"Sub-millisecond match found for 'GST mismatch': 0.04ms via In-Memory Inverted Index\""
  ${_call} ${_q} "{\"query\":\"GST mismatch\"}")
cli_case(query_escapes 0 "\"Sub-millisecond match found for ' a\\\"b\\\\c/ é ': 0.04ms via In-Memory Inverted Index\""
  ${_call} ${_q} "{\"query\":\" a\\\"b\\\\c/ \\u00e9 \"}")
cli_case(query_empty 0 "\"Sub-millisecond match found for '': 0.04ms via In-Memory Inverted Index\""
  ${_call} ${_q} "{\"query\":\"\"}")
cli_case(query_without_payload 1
  "\"invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix missing required key query\""
  ${_call} ${_q})
cli_case(query_integer 1
  "\"invalid args `query` for command `query_cdm_matrix`: invalid type: integer `5`, expected a string\""
  ${_call} ${_q} "{\"query\":5}")
cli_case(query_invalid_json 1
  "\"invalid args `query` for command `query_cdm_matrix`: syntax error: unexpected 'x' at offset 1, expected a member name in double quotes\""
  ${_call} ${_q} "{x")
cli_case(query_lone_surrogate 1
  "\"invalid args `query` for command `query_cdm_matrix`: syntax error: lone surrogate \\\\uD800 in a string at offset 10\""
  ${_call} ${_q} "{\"query\":\"\\uD800\"}")
cli_case(query_bytes 1
  "\"invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix expected a value for key query but the IPC call used a bytes payload\""
  ${_call} --bytes ${_q} "[1,2]")
cli_case(ingest_snake_case_key 1
  "\"invalid args `folderPath` for command `ingest_documents_folder`: command ingest_documents_folder missing required key folderPath\""
  ${_call} ${_i} "{\"folder_path\":\"/\"}")
cli_case(name_case 1 "\"Command Query_cdm_matrix not found\"" ${_call} Query_cdm_matrix)
cli_case(name_empty 1 "\"Command  not found\"" ${_call} <empty>)
cli_case(name_plugin 1 "\"Command plugin:window|close not allowed by ACL\"" ${_call} plugin:window|close)
cli_case(foreign_origin 1 "\"Command query_cdm_matrix not allowed by ACL\""
  ${_call} --origin https://example.com ${_q} "{\"query\":\"x\"}")
cli_case(ipc_origin 0 "\"Sub-millisecond match found for 'x': 0.04ms via In-Memory Inverted Index\""
  ${_call} --origin ${_transport_origin} ${_q} "{\"query\":\"x\"}")
cli_case(wrong_key 3 <empty> ${_call} --wrong-key ${_q} "{\"query\":\"x\"}")
cli_case(ingest_folder --mask-latency 0
  "{\"success\":true,\"total_pages\":48,\"latency_ms\":4,\"message\":\"Successfully parsed 4 physical files via Zero-Copy CDM pipeline\",\"extracted_records\":${_rows}}"
  ${_call} ${_i} "{\"folderPath\":\"${_fixture}\"}")
cli_case(ingest_nothing_there 1 "\"Specified folder does not exist: ${_fixture}/missing\""
  ${_call} ${_i} "{\"folderPath\":\"${_fixture}/missing\"}")
cli_case(ingest_empty_path 1 "\"Specified folder does not exist: \"" ${_call} ${_i} "{\"folderPath\":\"\"}")

# An existing folder that cannot be listed: success, no file counted.
set(_unlistable_want "{\"success\":true,\"total_pages\":36,\"latency_ms\":4,\"message\":\"Successfully parsed 1 physical files via Zero-Copy CDM pipeline\",\"extracted_records\":${_rows}}")
if(CDM_PLATFORM STREQUAL "windows")
  add_test(NAME cli.ingest_unlistable_folder
    COMMAND bash -c "echo 'skipped: needs a folder that cannot be listed: POSIX mode bits have no such effect on Windows, and wine enforces no Windows access control list'; exit 77")
  set_tests_properties(cli.ingest_unlistable_folder PROPERTIES LABELS cli SKIP_RETURN_CODE 77)
else()
  add_test(NAME cli.ingest_unlistable_folder
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_unlistable.sh ${_cli_case} ${_call} "${_unlistable_want}")
  set_tests_properties(cli.ingest_unlistable_folder PROPERTIES LABELS cli)
endif()

# Names beyond ASCII in the arguments and on disk (a narrow argv or a narrow file API
# on Windows would go through the ANSI code page and lose them).
cli_case(query_non_ascii 0 "\"Sub-millisecond match found for '₹ 文書': 0.04ms via In-Memory Inverted Index\""
  ${_call} ${_q} "{\"query\":\"₹ 文書\"}")
add_test(NAME cli.ingest_non_ascii_folder
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_non_ascii_folder.sh ${_cli_case}
    "{\"success\":true,\"total_pages\":48,\"latency_ms\":4,\"message\":\"Successfully parsed 4 physical files via Zero-Copy CDM pipeline\",\"extracted_records\":${_rows}}"
    ${_call})
set_tests_properties(cli.ingest_non_ascii_folder PROPERTIES LABELS cli ${CDM_TEST_RUNTIME_PROPERTIES})

# The Windows build's cdm-call.exe against the Linux build's cdm-call (by default the
# "ci" preset's, which the test command builds first), same bytes.
if(CDM_PLATFORM STREQUAL "windows")
  set(CDM_LINUX_CDM_CALL "${PROJECT_SOURCE_DIR}/build-ci/bin/cdm-call" CACHE FILEPATH
      "The Linux build's cdm-call, compared byte for byte with cdm-call.exe")
  add_test(NAME cli.same_bytes_as_linux
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/cli_same_bytes.sh ${_fixture} ${CDM_LINUX_CDM_CALL} -- ${_call})
  set_tests_properties(cli.same_bytes_as_linux PROPERTIES LABELS cli SKIP_RETURN_CODE 77 ${CDM_TEST_RUNTIME_PROPERTIES})
endif()

# The usage on stdout, exit 0 (bad usage prints it on stderr and exits 2).
set(_usage "usage: cdm-call [--origin URL] [--wrong-key] [--bytes] NAME [PAYLOAD | -]
       cdm-call --help | -h

Sends one call to the application's command registry and prints the answer's JSON
text and a newline.

  NAME          the command's name
  PAYLOAD       the JSON text of the argument object ({} when absent)
  -             read the payload from standard input, to its end, as bytes and of
                any size (a payload of \"-\" cannot be given as an argument)
  --origin URL  call from URL instead of the application's own origin
  --wrong-key   call with a key other than the registry's (the call is dropped)
  --bytes       send the payload's bytes as a raw-bytes payload, not as JSON text
  --            end of the options
  -h, --help    print this help and exit

Exit status: 0 success, 1 failure, 2 bad usage, 3 dropped.")
cli_case(help 0 "${_usage}" ${_call} --help)
cli_case(help_short 0 "${_usage}" ${_call} -h)
cli_case(help_after_options 0 "${_usage}" ${_call} --bytes --origin https://example.com --help ${_q} "{}")

# The payload "-": read from standard input (given as a printf format), to its end and
# as bytes; where the bytes can be an argument (no NUL, and on Windows at most 32,767
# characters) --same-as-argument also wants the same status and stdout from that form.
# A Ctrl+Z byte (0x1a) ends the input of a Windows program reading in text mode, which
# also reads CR LF as LF; the JSON reader's messages show both.
set(_bytes_answer "\"invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix expected a value for key query but the IPC call used a bytes payload\"")
cli_case(stdin_query --stdin "{\"query\":\"GST mismatch\"}" --same-as-argument 0
  "\"Sub-millisecond match found for 'GST mismatch': 0.04ms via In-Memory Inverted Index\""
  ${_call} ${_q} -)
cli_case(stdin_non_ascii --stdin "{\"query\":\"₹ 文書 😀\"}" --same-as-argument 0
  "\"Sub-millisecond match found for '₹ 文書 😀': 0.04ms via In-Memory Inverted Index\""
  ${_call} ${_q} -)
cli_case(stdin_after_options --stdin "{\"query\":\"x\"}" --same-as-argument 0
  "\"Sub-millisecond match found for 'x': 0.04ms via In-Memory Inverted Index\""
  ${_call} --origin ${_transport_origin} -- ${_q} -)
cli_case(stdin_cr_lf_ctrl_z --stdin "{\"query\":\"x\"}\\r\\n\\x1a\\r\\n" --same-as-argument 1
  "\"invalid args `query` for command `query_cdm_matrix`: syntax error: unexpected byte 0x1A at offset 15, expected the end of the text\""
  ${_call} ${_q} -)
cli_case(stdin_cr_in_string --stdin "{\"query\":\"a\\r\\n\"}" --same-as-argument 1
  "\"invalid args `query` for command `query_cdm_matrix`: syntax error: control character U+000D in a string at offset 11, which must be written as an escape\""
  ${_call} ${_q} -)
# The NUL byte's offset counts the CR.
cli_case(stdin_nul --stdin "{\"query\":\"x\"}\\r\\n\\0\\r\\n" 1
  "\"invalid args `query` for command `query_cdm_matrix`: syntax error: NUL byte in the JSON text at offset 15\""
  ${_call} ${_q} -)
cli_case(stdin_bytes --stdin "\\0a\\r\\nb\\x1a\\0\\r\\n" 1 "${_bytes_answer}" ${_call} --bytes ${_q} -)
cli_case(stdin_bytes_cr_lf --stdin "a\\r\\nb\\x1a\\r\\n" --same-as-argument 1 "${_bytes_answer}"
  ${_call} --bytes ${_q} -)
cli_case(stdin_empty --stdin <empty> --same-as-argument 1
  "\"invalid args `query` for command `query_cdm_matrix`: syntax error: unexpected end of the text at offset 0, expected a value\""
  ${_call} ${_q} -)
cli_case(stdin_empty_bytes --stdin <empty> --same-as-argument 1 "${_bytes_answer}" ${_call} --bytes ${_q} -)
# 102,400 bytes of query, beyond the 32,767 characters of a Windows command line.
string(REPEAT "0123456789" 10240 _large)
if(CDM_PLATFORM STREQUAL "windows")
  set(_large_as_argument "")
else()
  set(_large_as_argument --same-as-argument)
endif()
cli_case(stdin_large --stdin "{\"query\":\"${_large}\"}" ${_large_as_argument} 0
  "\"Sub-millisecond match found for '${_large}': 0.04ms via In-Memory Inverted Index\""
  ${_call} ${_q} -)

cli_case(usage_no_name 2 <empty> ${_call})
cli_case(usage_too_many 2 <empty> ${_call} ${_q} "{}" extra)
cli_case(usage_unknown_option 2 <empty> ${_call} --verbose ${_q})
cli_case(usage_origin_without_url 2 <empty> ${_call} --origin)
