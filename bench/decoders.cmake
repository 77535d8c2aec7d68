# Benchmarks of the decoders and the CRC-32 against zlib and libdeflate
# (included by bench/CMakeLists.txt). Run: qv_bench_inflate, qv_bench_crc32.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
add_executable(qv_bench_inflate
  ${CMAKE_CURRENT_LIST_DIR}/inflate_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inflate_corpus.cpp
)
target_link_libraries(qv_bench_inflate PRIVATE qv::archive qv::test_support ZLIB::ZLIB PkgConfig::LIBDEFLATE benchmark::benchmark_main qv_warnings)

add_executable(qv_bench_crc32 ${CMAKE_CURRENT_LIST_DIR}/crc32_bench.cpp)
target_link_libraries(qv_bench_crc32 PRIVATE qv::archive ZLIB::ZLIB PkgConfig::LIBDEFLATE benchmark::benchmark_main qv_warnings)

# A newer libdeflate's CRC-32 and decompressor beside the installed one,
# from its sources when a folder of them is given
# (-DQV_LIBDEFLATE_PEER_DIR=...): built with its own flags and every global
# symbol renamed, so both live in one benchmark.
set(QV_LIBDEFLATE_PEER_DIR "" CACHE PATH "libdeflate sources whose CRC-32 and decompressor the benchmarks also measure")
if(QV_LIBDEFLATE_PEER_DIR)
  add_library(qv_peer_libdeflate STATIC
    ${QV_LIBDEFLATE_PEER_DIR}/lib/crc32.c
    ${QV_LIBDEFLATE_PEER_DIR}/lib/deflate_decompress.c
    ${QV_LIBDEFLATE_PEER_DIR}/lib/utils.c
    ${QV_LIBDEFLATE_PEER_DIR}/lib/x86/cpu_features.c)
  target_include_directories(qv_peer_libdeflate PRIVATE ${QV_LIBDEFLATE_PEER_DIR})
  target_compile_options(qv_peer_libdeflate PRIVATE -O2 -w)
  foreach(symbol IN ITEMS crc32 x86_cpu_features init_x86_cpu_features
                          alloc_decompressor alloc_decompressor_ex free_decompressor
                          deflate_decompress deflate_decompress_ex
                          aligned_malloc aligned_free set_memory_allocator
                          default_malloc_func default_free_func)
    target_compile_definitions(qv_peer_libdeflate PRIVATE libdeflate_${symbol}=qv_peer_libdeflate_${symbol})
  endforeach()
  target_link_libraries(qv_bench_crc32 PRIVATE qv_peer_libdeflate)
  target_compile_definitions(qv_bench_crc32 PRIVATE QV_PEER_LIBDEFLATE_CRC32=1)
  target_link_libraries(qv_bench_inflate PRIVATE qv_peer_libdeflate)
  target_compile_definitions(qv_bench_inflate PRIVATE QV_PEER_LIBDEFLATE=1)
endif()

# The in-memory peers of bench/inflate_extract.sh.
add_executable(inflate_peers ${CMAKE_CURRENT_LIST_DIR}/inflate_peers.cpp)
target_link_libraries(inflate_peers PRIVATE qv::archive ZLIB::ZLIB PkgConfig::LIBDEFLATE qv_warnings)
