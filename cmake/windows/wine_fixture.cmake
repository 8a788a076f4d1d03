# One wine server for the whole test run: the CTest fixture "wine" starts it (and the
# prefix's system programs) before the first test that requires it and stops it after
# the last, also when -L or -R selects only some tests. Tests of Windows programs add
# ${CDM_TEST_RUNTIME_PROPERTIES} to their properties.
add_test(NAME wine.start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start)
add_test(NAME wine.stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
set(CDM_TEST_RUNTIME_PROPERTIES FIXTURES_REQUIRED wine)
