# A test program of ours for Windows: the project in source_dir built for both Windows targets with
# mingw-w64, as the launcher is, and its x86_64 program run by CTest under wine64 in the launcher's
# wine prefix.
include(ExternalProject)

function(add_win32_test_program test_name source_dir program labels)
    # Without the Windows builds there is neither the compiler nor the launcher's wine prefix.
    if(NOT TAVESK_WINDOWS)
        return()
    endif()
    foreach(arch i686 x86_64)
        ExternalProject_Add(${test_name}_${arch}
            SOURCE_DIR ${source_dir}
            BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/win32-${arch}
            CMAKE_ARGS
                -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/launcher/cmake/mingw-${arch}.cmake
                -DCMAKE_BUILD_TYPE=Release
            BUILD_ALWAYS ON
            BUILD_BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/win32-${arch}/${program}
            INSTALL_COMMAND "")
    endforeach()
    add_test(NAME ${test_name}
        COMMAND /usr/lib/wine/wine64 ${CMAKE_CURRENT_BINARY_DIR}/win32-x86_64/${program})
    set_tests_properties(${test_name} PROPERTIES
        LABELS "${labels}"
        FIXTURES_REQUIRED launcher_wineprefix
        RESOURCE_LOCK launcher_wineprefix
        TIMEOUT 120
        ENVIRONMENT_MODIFICATION
            "DISPLAY=unset:;WAYLAND_DISPLAY=unset:;WINEPREFIX=set:${PROJECT_BINARY_DIR}/launcher/wineprefix;WINEDEBUG=set:-all;WINEDLLOVERRIDES=set:mscoree,mshtml=")
endfunction()
