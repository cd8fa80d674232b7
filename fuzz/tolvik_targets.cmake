# Tolvik's further fuzz targets (included by fuzz/CMakeLists.txt).

# The master side: the DP driver taking any answer to its DP-V0 and DPV1 requests,
# raw line bytes, time and the tool's calls in any order.
if(TARGET tolvik_core)
  busbench_add_fuzzer(fuzz_tolvik_master tolvik_master_fuzz.cpp tolvik_core)
endif()
