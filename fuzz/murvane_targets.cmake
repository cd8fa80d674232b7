# Murvane's further fuzz targets (included by fuzz/CMakeLists.txt).

# The Network page's lines: frames both ways, fragment reassembly by the connection
# sizes and by the explicit fragment bit, restarts in between.
if(TARGET murvane_core)
  busbench_add_fuzzer(fuzz_murvane_network_lines murvane_network_lines_fuzz.cpp murvane_core)
endif()
