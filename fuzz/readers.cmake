# The readers' own parsers of outside input: both contents-script parsers
# with the member-name rule, the descrambling of any data file, and a whole
# start of the graphical reader on any data file through the headless
# backend; included from fuzz/CMakeLists.txt after gfx.cmake. make_seeds_readers
# writes the seeds of all four, and those of fuzz_utf8_source.
foreach(library qv_common qv_kernel qv_qvtext qv_archive_79)
  target_compile_options(${library} PRIVATE ${QV_FUZZ_INSTRUMENT})
endforeach()

# One reader a program: each is built on its own archive reader.
qv_add_fuzzer(fuzz_contents_script qv::common)
qv_add_fuzzer(fuzz_text_contents_script qv::qvtext)
qv_add_fuzzer(fuzz_descramble qv::common qv::test_support)
qv_add_fuzzer(fuzz_kernel_startup qv::kernel qv::test_support)

add_executable(make_seeds_readers make_seeds_readers.cpp ${PROJECT_SOURCE_DIR}/qvtool/pack/utf8_source.cpp)
target_compile_definitions(make_seeds_readers PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_options(make_seeds_readers PRIVATE -fsanitize=${QV_FUZZ_SANITIZERS})
target_link_libraries(make_seeds_readers PRIVATE qv::common qv::test_support qv_warnings)
add_dependencies(qv_fuzz_all make_seeds_readers)
