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

# A newer libdeflate's CRC-32 beside the installed one, from its sources
# when a folder of them is given (-DQV_LIBDEFLATE_PEER_DIR=...): built with
# its own flags and its symbols renamed, so both live in one benchmark.
set(QV_LIBDEFLATE_PEER_DIR "" CACHE PATH "libdeflate sources whose CRC-32 qv_bench_crc32 also measures")
if(QV_LIBDEFLATE_PEER_DIR)
  add_library(qv_peer_libdeflate_crc32 STATIC
    ${QV_LIBDEFLATE_PEER_DIR}/lib/crc32.c
    ${QV_LIBDEFLATE_PEER_DIR}/lib/x86/cpu_features.c)
  target_include_directories(qv_peer_libdeflate_crc32 PRIVATE ${QV_LIBDEFLATE_PEER_DIR})
  target_compile_options(qv_peer_libdeflate_crc32 PRIVATE -O2 -w)
  target_compile_definitions(qv_peer_libdeflate_crc32 PRIVATE
    libdeflate_crc32=qv_peer_libdeflate_crc32
    libdeflate_x86_cpu_features=qv_peer_libdeflate_x86_cpu_features
    libdeflate_init_x86_cpu_features=qv_peer_libdeflate_init_x86_cpu_features)
  target_link_libraries(qv_bench_crc32 PRIVATE qv_peer_libdeflate_crc32)
  target_compile_definitions(qv_bench_crc32 PRIVATE QV_PEER_LIBDEFLATE_CRC32=1)
endif()

# The in-memory peers of bench/inflate_extract.sh.
add_executable(inflate_peers ${CMAKE_CURRENT_LIST_DIR}/inflate_peers.cpp)
target_link_libraries(inflate_peers PRIVATE qv::archive ZLIB::ZLIB PkgConfig::LIBDEFLATE qv_warnings)
