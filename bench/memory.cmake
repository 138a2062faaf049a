# What the engine holds: resident bytes per queued message and the peak of one
# large message set, against QuendrelSvc with a receiver that takes nothing; what
# the engine still holds after a large set is delivered.
add_executable(bench_engine_memory ${CMAKE_CURRENT_LIST_DIR}/EngineMemoryBench.cpp)
target_link_libraries(bench_engine_memory PRIVATE quendrel_engine_runner benchmark::benchmark Threads::Threads)
