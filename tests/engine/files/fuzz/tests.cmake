# The audio file fuzz target, in the fuzz build only (clang, KELDARO_FUZZ=ON); see run-fuzz.sh.
if(KELDARO_FUZZ)
    add_executable(keldaro_fuzz_audio_files
        ${CMAKE_CURRENT_LIST_DIR}/AudioFileFuzzer.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../ReadWholeFile.cpp)
    keldaro_use_shared_code(keldaro_fuzz_audio_files)
    target_link_options(keldaro_fuzz_audio_files PRIVATE -fsanitize=fuzzer)
endif()
