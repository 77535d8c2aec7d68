# The whole-process benchmark of qvtool extract against Info-ZIP unzip
# (bench/extract.sh; included by bench/CMakeLists.txt): the generator of its
# corpora.
add_executable(extract_corpus ${CMAKE_CURRENT_LIST_DIR}/extract_corpus.cpp)
target_link_libraries(extract_corpus PRIVATE qv::test_support qv_warnings)

# One member's output written by several threads at their own offsets
# against one writer (the parallel decoders keep one).
add_executable(parallel_write ${CMAKE_CURRENT_LIST_DIR}/parallel_write.cpp)
target_link_libraries(parallel_write PRIVATE qv_warnings Threads::Threads)
