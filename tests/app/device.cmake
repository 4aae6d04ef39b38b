# The window's device list and report protocol against the simulated board.
padex_add_qt_gtest(app_device_tests ${CMAKE_CURRENT_LIST_DIR}/device_WindowTest.cpp)
target_link_libraries(app_device_tests PRIVATE padex_app padex_device)
