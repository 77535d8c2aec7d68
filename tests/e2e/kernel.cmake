# End-to-end suites of the graphical reader: the whole program on the
# headless backend, the golden snapshots of the sample issue, and the real
# window under Xvfb.

add_library(kernel_e2e_harness STATIC kernel_harness.cpp)
target_link_libraries(kernel_e2e_harness PUBLIC qv::kernel qv::test_support GTest::gtest PRIVATE qv_warnings)
target_compile_definitions(kernel_e2e_harness PUBLIC QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  QV_SAMPLE_DATA_FILE="${CMAKE_BINARY_DIR}/sample/quenvora.dat")
add_dependencies(kernel_e2e_harness sample_issue)

add_executable(kernel_e2e_tests
  kernel_article_test.cpp
  kernel_contents_test.cpp
  kernel_entries_test.cpp
  kernel_member_names_test.cpp
  kernel_quit_test.cpp
  kernel_startup_test.cpp
  kernel_user_files_test.cpp
)
target_link_libraries(kernel_e2e_tests PRIVATE kernel_e2e_harness GTest::gtest_main qv_warnings)
gtest_discover_tests(kernel_e2e_tests PROPERTIES TIMEOUT 120)

add_executable(kernel_golden_tests kernel_golden_test.cpp)
target_link_libraries(kernel_golden_tests PRIVATE kernel_e2e_harness GTest::gtest_main qv_warnings)
gtest_discover_tests(kernel_golden_tests PROPERTIES TIMEOUT 120)

# The program itself: in a real window under a private Xvfb (skipped where
# Xvfb, xdotool, xwininfo or ImageMagick's import is missing), and with no
# display at all.
add_executable(kernel_window_tests kernel_window_test.cpp ${PROJECT_SOURCE_DIR}/tests/support/x_display.cpp)
target_link_libraries(kernel_window_tests PRIVATE kernel_e2e_harness qv::gfx GTest::gtest_main util qv_warnings)
target_compile_definitions(kernel_window_tests PRIVATE QV_KERNEL_BINARY="$<TARGET_FILE:kernel>"
  QV_QVTEXT_BINARY="$<TARGET_FILE:qvtext>"
  QV_ROM_FONT="${PROJECT_SOURCE_DIR}/sample/font/rom8x16.bin")
add_dependencies(kernel_window_tests kernel qvtext)
gtest_discover_tests(kernel_window_tests PROPERTIES TIMEOUT 180 DISCOVERY_TIMEOUT 30)
