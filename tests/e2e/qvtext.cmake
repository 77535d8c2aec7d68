# End-to-end checks of qvtext: the real terminal (tmux) and the real window
# (Xvfb), each skipped where its tools are missing.
find_program(QV_XVFB Xvfb)
if(NOT QV_XVFB)
  set(QV_XVFB /usr/bin/Xvfb)
endif()

add_executable(qvtext_e2e_tests
  qvtext_e2e_support.cpp
  qvtext_terminal_test.cpp
  qvtext_window_test.cpp)
target_compile_definitions(qvtext_e2e_tests PRIVATE
  QVTEXT_PROGRAM="$<TARGET_FILE:qvtext>"
  XVFB_PROGRAM="${QV_XVFB}"
  QV_SAMPLE_DATA_FILE="${CMAKE_BINARY_DIR}/sample/quenvora.dat"
  QV_SAMPLE_FONT="${PROJECT_SOURCE_DIR}/sample/font/font1.bin"
  QV_ROM_FONT="${PROJECT_SOURCE_DIR}/sample/font/rom8x16.bin")
target_link_libraries(qvtext_e2e_tests PRIVATE qv::qvtext qv::test_support qv_warnings GTest::gtest_main)
add_dependencies(qvtext_e2e_tests qvtext)
add_dependencies(qvtext_e2e_tests sample_issue)
gtest_discover_tests(qvtext_e2e_tests PROPERTIES TIMEOUT 120)
