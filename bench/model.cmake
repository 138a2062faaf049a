# Encoding and parsing of syslog messages and reading message sets from JSON.
add_executable(bench_model ${CMAKE_CURRENT_LIST_DIR}/bench_model.cpp)
target_link_libraries(bench_model PRIVATE quendrel_model quendrel_test_support benchmark::benchmark)
