# The endpoint's own work on a posted message set, in process: reading the body
# and building and queuing one copy per destination, per message. It allocates
# through the engine's allocator.
add_executable(bench_endpoint ${CMAKE_CURRENT_LIST_DIR}/EndPointBench.cpp)
target_link_libraries(bench_endpoint PRIVATE quendrel_endpoint benchmark::benchmark Threads::Threads)
if(QUENDREL_MIMALLOC AND NOT QUENDREL_SANITIZE AND NOT QUENDREL_FUZZ)
  find_package(mimalloc REQUIRED)
  target_link_libraries(bench_endpoint PRIVATE mimalloc)
endif()
