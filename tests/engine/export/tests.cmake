# The export tests also run the render tool, when it is built.
if(TARGET keldaro-render AND TARGET keldaro_tests_engine_export)
    add_dependencies(keldaro_tests_engine_export keldaro-render)
    target_compile_definitions(keldaro_tests_engine_export PRIVATE
        KELDARO_RENDER_TOOL="$<TARGET_FILE:keldaro-render>")
endif()
