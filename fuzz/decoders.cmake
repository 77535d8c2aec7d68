# The decoders (Deflate64 too) on raw input, and deflate on several threads (included from fuzz/CMakeLists.txt after
# qv_add_fuzzer is defined); make_seeds_decoders writes their seeds.
qv_add_fuzzer(fuzz_inflate qv::archive qv::test_support)
qv_add_fuzzer(fuzz_inflate64 qv::archive qv::test_support)
qv_add_fuzzer(fuzz_explode qv::archive qv::test_support)
qv_add_fuzzer(fuzz_unshrink qv::archive qv::test_support)
# qvtool's decoding of one deflated member on several threads, against one.
qv_add_fuzzer(fuzz_parallel_inflate qv::qvtool_extract qv::test_support)

add_executable(make_seeds_decoders make_seeds_decoders.cpp)
target_link_options(make_seeds_decoders PRIVATE -fsanitize=${QV_FUZZ_SANITIZERS})
target_link_libraries(make_seeds_decoders PRIVATE qv::test_support qv_warnings)
add_dependencies(qv_fuzz_all make_seeds_decoders)
