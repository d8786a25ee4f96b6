# Files: reaching the running thread's record buffer of a THREAD file.
add_executable(files_bench ${CMAKE_CURRENT_LIST_DIR}/files_thread_record_bench.cpp)
target_link_libraries(files_bench PRIVATE mivo_files benchmark::benchmark benchmark::benchmark_main)
mivo_defaults(files_bench)
