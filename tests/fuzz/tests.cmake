# libFuzzer target for the state blob, preset file and settings file readers. It is built only
# with clang and -DKELDARO_FUZZ=ON (in a build folder of its own, with KELDARO_SANITIZE off),
# never in the normal test run:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DKELDARO_FUZZ=ON -DKELDARO_SANITIZE=OFF
#   cmake --build build-fuzz --target keldaro_fuzz_state -j8
#   mkdir -p /tmp/fuzz-corpus && cp tests/fuzz/corpus/* /tmp/fuzz-corpus/
#   build-fuzz/tests/keldaro_fuzz_state -max_total_time=600 -timeout=10 \
#       -dict=tests/fuzz/state.dict /tmp/fuzz-corpus
# (tests/fuzz/corpus holds three seeds: a state blob, a preset file and a settings file, each
# behind the byte that picks its path. Add -fork=2 -ignore_crashes=1 to collect every finding in
# one run.)
option(KELDARO_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(KELDARO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(KELDARO_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

    # The shared code (our sources and the JUCE modules) is instrumented for coverage as well.
    target_compile_options(KELDARO PRIVATE -fsanitize=fuzzer-no-link ${KELDARO_FUZZ_FLAGS})

    add_executable(keldaro_fuzz_state ${CMAKE_CURRENT_LIST_DIR}/StateFuzzer.cpp)
    keldaro_use_shared_code(keldaro_fuzz_state)
    target_compile_options(keldaro_fuzz_state PRIVATE -fsanitize=fuzzer ${KELDARO_FUZZ_FLAGS})
    target_link_options(keldaro_fuzz_state PRIVATE -fsanitize=fuzzer ${KELDARO_FUZZ_FLAGS})
endif()
