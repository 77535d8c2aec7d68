# The whole-process benchmark of qvtool extract against Info-ZIP unzip
# (bench/extract.sh; included by bench/CMakeLists.txt): the generator of its
# corpora.
add_executable(extract_corpus ${CMAKE_CURRENT_LIST_DIR}/extract_corpus.cpp)
target_link_libraries(extract_corpus PRIVATE qv::test_support qv_warnings)
