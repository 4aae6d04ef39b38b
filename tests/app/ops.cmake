# The PC-operation page of the window: list editing, files, runs on the fake desktop.
padex_add_qt_gtest(app_ops_tests ${CMAKE_SOURCE_DIR}/tests/ops/Unit1OpsTest.cpp)
target_link_libraries(app_ops_tests PRIVATE padex_app)
