# The operation runner: start latency and delay accuracy on the fake desktop.
add_executable(bench_ops bench_ops.cpp)
target_link_libraries(bench_ops PRIVATE padex_app padex_ops padex_platform benchmark::benchmark)
