# Installs the whole product into a fresh prefix and adds the end-to-end test pages to its js folder.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "installing into ${PREFIX} failed: ${status}")
endif()
file(COPY "${PAGES}/e2e" DESTINATION "${PREFIX}/bin/js")
