# The engine program: the player and the daemon shell as a library tests can
# drive, and the executable QuendrelSvc with a thin main.
add_library(quendrel_engine STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/SysLogPlayer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Main.cpp)
target_include_directories(quendrel_engine PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(quendrel_engine
  PUBLIC quendrel_endpoint quendrel_batches quendrel_transport quendrel_model quendrel_foundation Threads::Threads)

add_executable(QuendrelSvc ${CMAKE_CURRENT_SOURCE_DIR}/QuendrelSvc.cpp)
target_link_libraries(QuendrelSvc PRIVATE quendrel_engine)
# mimalloc serves the engine's allocations: measured faster end to end, most of
# all where a sender frees what a connection allocated. Sanitizer and fuzz builds
# keep the system allocator, which the sanitizers replace.
if(QUENDREL_MIMALLOC AND NOT QUENDREL_SANITIZE AND NOT QUENDREL_FUZZ)
  find_package(mimalloc REQUIRED)
  target_link_libraries(QuendrelSvc PRIVATE mimalloc)
endif()
# The pages, icon and guide are made beside the executable (resources/, added later).
add_dependencies(QuendrelSvc quendrel_resources)
