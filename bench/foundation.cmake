# Runtime foundation: cost of a logging call, formatting, codec, date texts, encryption.
add_executable(bench_foundation ${CMAKE_CURRENT_LIST_DIR}/FoundationBench.cpp)
target_link_libraries(bench_foundation PRIVATE quendrel_foundation benchmark::benchmark)
