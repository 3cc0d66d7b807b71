# Round trip of the page-command channel in a real web view. Needs a display; run by hand:
#   cmake --build <build> --target invoke_bench
#   tests/support/with_display.sh <build>/bench/invoke_bench
add_executable(invoke_bench ${CMAKE_CURRENT_LIST_DIR}/invoke_bench.cpp ${PROJECT_SOURCE_DIR}/tests/shell/window/page_script.cpp)
target_link_libraries(invoke_bench PRIVATE shell)
target_include_directories(invoke_bench PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/shell)
