ballgate_bench(bench_game SOURCES bench_game.cpp LIBS ballgate_app)
