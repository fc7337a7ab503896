# The two lock-free rings and the held peaks under ThreadSanitizer: a small program of its own,
# built from their headers and their two-thread tests only (no JUCE), without the address and
# undefined-behaviour sanitizers the other tests carry (they cannot be combined with the thread
# sanitizer).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=thread")
set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=thread")
check_cxx_source_compiles("int main() { return 0; }" KELDARO_HAVE_TSAN)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

if(KELDARO_HAVE_TSAN)
    # The rings are header-only (engine/feeds/SpscRing.h behind SampleFifo and MeterFrameFifo),
    # and so are the held peaks.
    add_executable(keldaro_tests_engine_feeds_tsan
        ${PROJECT_SOURCE_DIR}/engine/feeds/SpscRing.h
        ${PROJECT_SOURCE_DIR}/engine/feeds/SampleFifo.h
        ${PROJECT_SOURCE_DIR}/engine/feeds/MeterFrameFifo.h
        ${PROJECT_SOURCE_DIR}/engine/feeds/HeldPeak.h
        ${CMAKE_CURRENT_LIST_DIR}/RingStressTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/HeldPeakTest.cpp)
    set_target_properties(keldaro_tests_engine_feeds_tsan PROPERTIES
        COMPILE_OPTIONS "-fsanitize=thread;-fno-omit-frame-pointer;-g"
        LINK_OPTIONS "-fsanitize=thread")
    target_include_directories(keldaro_tests_engine_feeds_tsan PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(keldaro_tests_engine_feeds_tsan PRIVATE GTest::gtest GTest::gtest_main)
    add_test(NAME keldaro_tests_engine_feeds_tsan COMMAND keldaro_tests_engine_feeds_tsan)
    set_tests_properties(keldaro_tests_engine_feeds_tsan PROPERTIES
        LABELS unit
        TIMEOUT 300
        ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endif()
