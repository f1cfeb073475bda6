ballgate_bench(bench_net SOURCES bench_net.cpp LIBS engine_net PkgConfig::HTTPLIB)
