ballgate_bench(bench_hud SOURCES bench_hud.cpp LIBS ballgate_game)
