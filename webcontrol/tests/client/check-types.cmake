# Compiles the typed example page with the tsconfig.json shipped beside the declarations, as the
# page author's reference says (it must pass), then the page of mistakes with the same settings:
# every line marked "error TSxxxx" must fail with that code and no other line may fail.
execute_process(COMMAND "${TSC}" -p "${JS}/tsconfig.json" --noEmit
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the typed example does not compile:\n${output}")
endif()

file(WRITE "${WORK}/tsconfig.json"
     "{ \"extends\": \"${JS}/tsconfig.json\", \"compilerOptions\": { \"noEmit\": true },\n"
     "  \"include\": [], \"files\": [\"${JS}/fmx.d.ts\", \"${MISUSE}\"] }\n")
execute_process(COMMAND "${TSC}" -p "${WORK}/tsconfig.json"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(STRINGS "${MISUSE}" lines)
set(number 0)
set(expected "")
foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "// error (TS[0-9]+)")
        list(APPEND expected "${number}:${CMAKE_MATCH_1}")
    endif()
endforeach()
string(REGEX MATCHALL "misuse\\.ts\\(([0-9]+),[0-9]+\\): error (TS[0-9]+)" reported "${output}")
set(found "")
foreach(entry IN LISTS reported)
    string(REGEX REPLACE ".*\\(([0-9]+),[0-9]+\\): error (TS[0-9]+)" "\\1:\\2" entry "${entry}")
    list(APPEND found "${entry}")
endforeach()
if(NOT expected)
    message(FATAL_ERROR "no marked mistakes in ${MISUSE}")
endif()
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "mistakes expected (line:code): ${expected}\nreported: ${found}\n${output}")
endif()
