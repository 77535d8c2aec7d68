# The README's pictures (docs/screenshots), checked against the programs as
# they stand; scripts/make-screenshots draws them anew. One executable per
# reader: they link the archive reader in its two capacities.
add_executable(readme_kernel_screenshots_tests readme_kernel_screenshots_test.cpp)
target_link_libraries(readme_kernel_screenshots_tests PRIVATE kernel_e2e_harness GTest::gtest_main qv_warnings)
gtest_discover_tests(readme_kernel_screenshots_tests PROPERTIES TIMEOUT 120)

add_executable(readme_qvtext_screenshots_tests readme_qvtext_screenshots_test.cpp)
target_compile_definitions(readme_qvtext_screenshots_tests PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  QV_SAMPLE_DATA_FILE="${CMAKE_BINARY_DIR}/sample/quenvora.dat")
target_link_libraries(readme_qvtext_screenshots_tests PRIVATE qv::qvtext qv::gfx qv::test_support GTest::gtest_main qv_warnings)
add_dependencies(readme_qvtext_screenshots_tests sample_issue)
gtest_discover_tests(readme_qvtext_screenshots_tests PROPERTIES TIMEOUT 120)
