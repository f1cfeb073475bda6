ballgate_bench(bench_ui SOURCES bench_ui.cpp LIBS engine_ui engine_input)
