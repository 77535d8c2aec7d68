# qvtool's further methods (included from fuzz/CMakeLists.txt after
# qv_add_fuzzer is defined): reduce, PPMd, and the decryption front before
# every method; make_seeds_methods writes their seeds.
target_compile_options(qv_methods PRIVATE -fsanitize=fuzzer-no-link,${QV_FUZZ_SANITIZERS}
                       -fno-sanitize-recover=all -fno-omit-frame-pointer)
qv_add_fuzzer(fuzz_reduce qv::methods)
qv_add_fuzzer(fuzz_ppmd qv::methods)
qv_add_fuzzer(fuzz_decryption qv::methods)

find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_executable(make_seeds_methods make_seeds_methods.cpp ${PROJECT_SOURCE_DIR}/tests/methods/reduce_encoder.cpp)
target_link_options(make_seeds_methods PRIVATE -fsanitize=${QV_FUZZ_SANITIZERS})
target_link_libraries(make_seeds_methods PRIVATE qv::methods qv::test_support OpenSSL::Crypto qv_warnings)
add_dependencies(qv_fuzz_all make_seeds_methods)
