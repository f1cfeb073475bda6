ballgate_bench(bench_load SOURCES bench_load.cpp LIBS ballgate_app)
