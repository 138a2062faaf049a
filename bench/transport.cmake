# Engine transport: messages per second through queue, distributor and one sender
# to a loopback sink, beside a plain loop of one send per message.
add_executable(bench_transport ${CMAKE_CURRENT_LIST_DIR}/TransportBench.cpp)
target_link_libraries(bench_transport PRIVATE quendrel_transport quendrel_test_support benchmark::benchmark OpenSSL::SSL)
