# The page "LuaScript" on the real window: running the editor's script, and the UDP log.
padex_add_qt_gtest(app_script_tests ${CMAKE_CURRENT_SOURCE_DIR}/ScriptWindowTest.cpp)
target_link_libraries(app_script_tests PRIVATE padex_app)
