# A libFuzzer harness over pure-logic sources, instrumented as a whole, and its CTest run: half a
# minute from the committed seeds in corpus/ beside the harness; new inputs go to the build folder.
#   framix_add_fuzzer(<target> <test name> <labels> <harness> <sources>...)
function(framix_add_fuzzer target test_name labels harness)
    add_executable(${target} ${harness} ${ARGN})
    target_include_directories(${target} PRIVATE ${FRAMIX_INCLUDE_ROOT})
    target_link_libraries(${target} PRIVATE Qt5::Core Qt5::Network framix_curl_headers)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus)
    add_test(NAME ${test_name}
        COMMAND sh -c "mkdir -p '${work}' && exec '$<TARGET_FILE:${target}>' -max_total_time=30 \
-timeout=20 -rss_limit_mb=2048 -print_final_stats=1 '${work}' '${CMAKE_CURRENT_SOURCE_DIR}/corpus'")
    set_tests_properties(${test_name} PROPERTIES LABELS "${labels}" TIMEOUT 120)
endfunction()
