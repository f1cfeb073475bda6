ballgate_bench(bench_render SOURCES bench_render.cpp LIBS engine_render PkgConfig::EPOXY)
