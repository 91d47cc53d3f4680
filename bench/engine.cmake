# The engine layer's benchmarks; include()d by bench/CMakeLists.txt.
# Defines tirmovan_bench_gen (when not yet defined) and engine_bench.
if(NOT TARGET tirmovan_bench_gen)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/gen ${CMAKE_CURRENT_BINARY_DIR}/gen)
endif()
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(engine_bench PRIVATE tirmovan_dbengine tirmovan_bench_gen SQLite::SQLite3)
