# Installer download throughput: the decode-and-write path alone, then the whole path through the
# real channel in a web view. Run by hand:
#   cmake --build <build> --target update_bench && tests/support/with_display.sh <build>/bench/update_bench
add_executable(update_bench ${CMAKE_CURRENT_LIST_DIR}/update_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/update_channel.cpp
  ${PROJECT_SOURCE_DIR}/tests/shell/window/page_script.cpp)
target_include_directories(update_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(update_bench PRIVATE vexlo_main shell)
target_compile_features(update_bench PRIVATE cxx_std_20)
