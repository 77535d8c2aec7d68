# qvtool's further methods (included from fuzz/CMakeLists.txt after
# qv_add_fuzzer is defined): reduce, PPMd, the library-backed methods, and
# the decryption front before every method; make_seeds_methods writes their
# seeds, with streams the libraries encode (fuzz/seed_streams.h).
target_compile_options(qv_methods PRIVATE ${QV_FUZZ_INSTRUMENT})
qv_add_fuzzer(fuzz_reduce qv::methods)
qv_add_fuzzer(fuzz_ppmd qv::methods)
qv_add_fuzzer(fuzz_decryption qv::methods)
qv_add_fuzzer(fuzz_methods qv::methods)
qv_add_fuzzer(fuzz_bzip2_threads qv::methods)

add_executable(make_seeds_methods make_seeds_methods.cpp ${PROJECT_SOURCE_DIR}/tests/methods/reduce_encoder.cpp
               ${PROJECT_SOURCE_DIR}/tests/methods/archive_entries.cpp)
target_link_options(make_seeds_methods PRIVATE -fsanitize=${QV_FUZZ_SANITIZERS})
target_link_libraries(make_seeds_methods PRIVATE qv::methods qv::test_support qv_fuzz_seed_streams qv_warnings)
add_dependencies(qv_fuzz_all make_seeds_methods)
