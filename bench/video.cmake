ballgate_bench(bench_video SOURCES bench_video.cpp LIBS engine_media engine_ui)
