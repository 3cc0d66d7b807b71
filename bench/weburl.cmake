# Included from bench/CMakeLists.txt: `ninja weburl_bench`, then run it by hand.
add_executable(weburl_bench ${CMAKE_CURRENT_LIST_DIR}/weburl_bench.cpp)
target_link_libraries(weburl_bench PRIVATE weburl)
