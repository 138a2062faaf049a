# The whole engine end to end: QuendrelSvc with TCP, UDP and TLS 1.2 receivers on
# loopback sinks, fed message sets over HTTP.
add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp ${CMAKE_CURRENT_LIST_DIR}/LoopbackFloor.cpp)
target_link_libraries(bench_engine PRIVATE quendrel_engine_runner benchmark::benchmark OpenSSL::SSL Threads::Threads)
