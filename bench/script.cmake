# Lua hid() calls to the simulated board, and a UDP burst from another process.
add_executable(bench_script ${CMAKE_CURRENT_SOURCE_DIR}/bench_script.cpp)
target_link_libraries(bench_script PRIVATE padex_app benchmark::benchmark)
