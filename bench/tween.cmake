ballgate_bench(bench_tween SOURCES bench_tween.cpp LIBS engine_tween)
