# The local web server comes from the tests' support library when the tests are built.
ballgate_bench(bench_net SOURCES bench_net.cpp LIBS engine_net PkgConfig::HTTPLIB)
if(TARGET test_support)
  target_link_libraries(bench_net PRIVATE test_support)
endif()
