# The live path, end to end, on a JACK server (label e2e), and the program's window driven with
# xdotool on that server (label e2e-window; what is left of takes and exports ended by signals
# and a full disk, label e2e-takes). Each runs alone: scripts/test -L '^e2e$',
# scripts/test -L e2e-window or scripts/test -L e2e-takes.
pkg_check_modules(KELDARO_JACK IMPORTED_TARGET jack)

if(KELDARO_JACK_FOUND)
    add_executable(keldaro-e2e-jack-client ${CMAKE_CURRENT_LIST_DIR}/helpers/JackLoopClient.cpp)
    target_link_libraries(keldaro-e2e-jack-client PRIVATE PkgConfig::KELDARO_JACK)

    add_executable(keldaro-e2e-check ${CMAKE_CURRENT_LIST_DIR}/helpers/LiveOutputCheck.cpp)
    keldaro_use_shared_code(keldaro-e2e-check)

    add_executable(keldaro-e2e-window-check ${CMAKE_CURRENT_LIST_DIR}/helpers/WindowCheck.cpp)
    keldaro_use_shared_code(keldaro-e2e-window-check)

    # The program as users run it (a Release build, see scripts/test); without one, this tree's.
    set(KELDARO_E2E_PROGRAM "" CACHE FILEPATH "The standalone program the end-to-end test runs")
    if(KELDARO_E2E_PROGRAM)
        set(e2e_program "${KELDARO_E2E_PROGRAM}")
    else()
        set(e2e_program "$<TARGET_FILE:KELDARO_Standalone>")
    endif()

    add_test(NAME keldaro_e2e_jack
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-jack-e2e.sh
                     ${e2e_program}
                     $<TARGET_FILE:keldaro-e2e-jack-client>
                     $<TARGET_FILE:keldaro-e2e-check>)
    set_tests_properties(keldaro_e2e_jack PROPERTIES
        LABELS e2e
        RUN_SERIAL TRUE
        TIMEOUT 900
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

    if(TARGET keldaro-render)
        add_test(NAME keldaro_e2e_window
                 COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-window-e2e.sh
                         ${e2e_program}
                         $<TARGET_FILE:keldaro-e2e-jack-client>
                         $<TARGET_FILE:keldaro-e2e-window-check>
                         $<TARGET_FILE:keldaro-render>
                         ${CMAKE_BINARY_DIR}/e2e-window)
        set_tests_properties(keldaro_e2e_window PROPERTIES
            LABELS e2e-window
            RUN_SERIAL TRUE
            TIMEOUT 900
            ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()

    # Takes cut off by SIGTERM, SIGKILL and a full disk, and an export ended by SIGTERM.
    if(TARGET keldaro-render)
        add_test(NAME keldaro_e2e_takes
                 COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-takes-e2e.sh
                         ${e2e_program}
                         $<TARGET_FILE:keldaro-render>
                         $<TARGET_FILE:keldaro-e2e-jack-client>)
        set_tests_properties(keldaro_e2e_takes PROPERTIES
            LABELS e2e-takes
            RUN_SERIAL TRUE
            TIMEOUT 600
            ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
endif()
