# Key assignment on the real window: Button1Click on its pages and the selection interlocks.
padex_add_qt_gtest(app_keys_tests ${CMAKE_CURRENT_SOURCE_DIR}/KeysWindowTest.cpp)
target_link_libraries(app_keys_tests PRIVATE padex_app)
