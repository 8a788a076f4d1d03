# Runs one page test file with node's test runner, after checking that what it needs is there.
# Called by CTest: cmake -DNODE=<node> -DTEST_FILE=<file> -P run-node-test.cmake
set(page_dir "${CMAKE_CURRENT_LIST_DIR}")
if(NOT NODE)
  message(FATAL_ERROR "node was not found when the build was configured: install Node.js "
                      "(scripts/install-deps.sh) and configure again")
endif()
if(NOT EXISTS "${page_dir}/node_modules/playwright-core/package.json")
  message(FATAL_ERROR "${page_dir}/node_modules is missing: run 'npm ci' in tests/ui "
                      "(scripts/install-deps.sh does it)")
endif()
execute_process(COMMAND "${NODE}" --test "${TEST_FILE}"
                WORKING_DIRECTORY "${page_dir}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "node --test ${TEST_FILE} failed (${result})")
endif()
