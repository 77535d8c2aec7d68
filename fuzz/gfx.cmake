# The graphics kit's picture decoders on arbitrary bytes, and the font's
# drawtext on arbitrary text and positions; included from fuzz/CMakeLists.txt
# after qv_add_fuzzer is defined. giflib and libjpeg run inside
# uninstrumented. make_seeds_gfx writes the seeds of all four.
foreach(library qv_gfx_images qv_gfx)
  target_compile_options(${library} PRIVATE ${QV_FUZZ_INSTRUMENT})
endforeach()

qv_add_fuzzer(fuzz_bmp qv::gfx_images)
qv_add_fuzzer(fuzz_gif qv::gfx_images)
qv_add_fuzzer(fuzz_jpeg qv::gfx_images)
# drawtext of the font: arbitrary positions and text against the clipping.
qv_add_fuzzer(fuzz_font qv::gfx)

add_executable(make_seeds_gfx make_seeds_gfx.cpp)
target_include_directories(make_seeds_gfx PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(make_seeds_gfx PRIVATE GIF::GIF JPEG::JPEG qv_warnings)
add_dependencies(qv_fuzz_all make_seeds_gfx)
