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

# The in-memory peers of bench/inflate_extract.sh.
add_executable(inflate_peers ${CMAKE_CURRENT_LIST_DIR}/inflate_peers.cpp)
target_link_libraries(inflate_peers PRIVATE qv::archive ZLIB::ZLIB PkgConfig::LIBDEFLATE qv_warnings)
