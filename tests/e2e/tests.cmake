# The live path, end to end, on a JACK server (label e2e), the program's window driven with
# xdotool on that server (label e2e-window), the window's account of the audio device (label
# e2e-device), its keys and dialogs through real X events, without a window manager and under
# openbox (label e2e-keys), and what is left of takes and exports ended by signals and a full
# disk (label e2e-takes). Each runs alone: scripts/test -L '^e2e$', scripts/test -L e2e-window,
# scripts/test -L e2e-device, scripts/test -L e2e-keys or scripts/test -L e2e-takes.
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

    # What the window says and does when there is no audio device, an unsupported rate, a
    # server that goes away and comes back, and a muted microphone (label e2e-device).
    add_test(NAME keldaro_e2e_device
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-device-e2e.sh
                     ${e2e_program}
                     $<TARGET_FILE:keldaro-e2e-jack-client>
                     ${CMAKE_BINARY_DIR}/e2e-device)
    set_tests_properties(keldaro_e2e_device PROPERTIES
        LABELS e2e-device
        RUN_SERIAL TRUE
        TIMEOUT 600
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

    # The keys and dialogs, once on the bare display and once under a window manager: the two
    # ways X hands the keyboard focus to a new window.
    foreach(mode IN ITEMS bare openbox)
        add_test(NAME keldaro_e2e_keys_${mode}
                 COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-keys-e2e.sh
                         ${e2e_program} ${mode} ${CMAKE_BINARY_DIR}/e2e-keys-${mode})
        set_tests_properties(keldaro_e2e_keys_${mode} PROPERTIES
            LABELS e2e-keys
            RUN_SERIAL TRUE
            TIMEOUT 600
            ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endforeach()
endif()

# The window's layout through the real window (label e2e-layout): each card dragged to the other
# place by its title band and each collapsed, a message box of the source bar, and a preset
# saved at the end of a long list, checked in screenshots, window positions and stored settings.
if(KELDARO_JACK_FOUND)
    add_executable(keldaro-e2e-layout-check ${CMAKE_CURRENT_LIST_DIR}/helpers/LayoutCheck.cpp)
    keldaro_use_shared_code(keldaro-e2e-layout-check)

    add_test(NAME keldaro_e2e_layout
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-layout-e2e.sh
                     ${e2e_program}
                     $<TARGET_FILE:keldaro-e2e-layout-check>
                     ${CMAKE_BINARY_DIR}/e2e-layout)
    set_tests_properties(keldaro_e2e_layout PROPERTIES
        LABELS e2e-layout
        RUN_SERIAL TRUE
        TIMEOUT 300
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()

# The readers on a file that changes while it is exported and played (label e2e-readers).
if(KELDARO_JACK_FOUND AND TARGET keldaro-render)
    add_executable(keldaro-e2e-playback-level ${CMAKE_CURRENT_LIST_DIR}/helpers/PlaybackLevelCheck.cpp)

    add_test(NAME keldaro_e2e_readers
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-readers-e2e.sh
                     ${e2e_program}
                     $<TARGET_FILE:keldaro-e2e-jack-client>
                     $<TARGET_FILE:keldaro-e2e-playback-level>
                     $<TARGET_FILE:keldaro-render>)
    set_tests_properties(keldaro_e2e_readers PROPERTIES
        LABELS e2e-readers
        RUN_SERIAL TRUE
        TIMEOUT 600
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()

# Hostile and broken presets, settings and saved states on the real program, on a virtual
# display without an audio server (label e2e-hostile): scripts/test -L e2e-hostile.
if(KELDARO_E2E_PROGRAM)
    set(hostile_program "${KELDARO_E2E_PROGRAM}")
else()
    set(hostile_program "$<TARGET_FILE:KELDARO_Standalone>")
endif()

add_test(NAME keldaro_e2e_hostile_files
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-hostile-files-e2e.sh ${hostile_program})
set_tests_properties(keldaro_e2e_hostile_files PROPERTIES
    LABELS e2e-hostile
    RUN_SERIAL TRUE
    TIMEOUT 900
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
