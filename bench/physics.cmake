ballgate_bench(bench_physics SOURCES bench_physics.cpp LIBS engine_physics engine_core PkgConfig::BULLET)
