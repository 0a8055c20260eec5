# Ledger allocations: 1, 5 and 20 PostgreSQL stations against pgbench's
# one-row update on the same throwaway server, a station's burn through a
# delaying proxy, and one SQLite station against a bare loop of its own.
if(TARGET orn_pg_cluster)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  orn_benchmark(NAME ledger_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ledger_bench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/delay_proxy.cpp
    LIBS orn_ledger orn_pg_cluster PkgConfig::SQLITE3)
  target_include_directories(ledger_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
