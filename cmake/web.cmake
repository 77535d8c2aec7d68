# The readers in a web page (the web preset, emscripten's toolchain): C++
# exceptions (the run-time error stop is one), and each program linked as a
# module a page starts itself (qv_web_program). The program's blocking loops
# stay as they are: its waits (platform/wait.h, SDL's) unwind to the browser
# and resume (ASYNCIFY). Its files live in the page's memory file system,
# which the page fills through FS before it calls main.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# `target` becomes <target>.js and <target>.wasm; the .js defines the
# factory `export_name`, which gives a promise of the module.
function(qv_web_program target export_name)
  target_link_options(${target} PRIVATE
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH -sFORCE_FILESYSTEM
    -sMODULARIZE -sEXPORT_NAME=${export_name}
    -sINVOKE_RUN=0 -sEXIT_RUNTIME
    -sEXPORTED_RUNTIME_METHODS=FS,callMain)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
endfunction()
