ballgate_bench(bench_prefs SOURCES bench_prefs.cpp LIBS engine_core PkgConfig::SQLITE3)
