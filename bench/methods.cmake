# The whole-process benchmark of qv_methods against 7-Zip (bench/methods.sh;
# included by bench/CMakeLists.txt): the driver that decodes one member.
add_executable(methods_decode ${CMAKE_CURRENT_LIST_DIR}/methods_decode.cpp)
target_link_libraries(methods_decode PRIVATE qv::methods ZLIB::ZLIB qv_warnings)
