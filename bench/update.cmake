# Installer download throughput (decode and write of the update chunks). Run by hand:
#   cmake --build <build> --target update_bench && <build>/bench/update_bench
add_executable(update_bench ${CMAKE_CURRENT_LIST_DIR}/update_bench.cpp)
target_link_libraries(update_bench PRIVATE vexlo_main)
target_compile_features(update_bench PRIVATE cxx_std_20)
