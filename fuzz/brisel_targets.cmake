# Brisel's core: received frames routed, SDO answers decoded and written back, abort
# texts, Network page lines; and its SDO client (one transfer at a time, answers
# matched, time-outs).
if(TARGET brisel_core)
  busbench_add_fuzzer(fuzz_brisel_core brisel_core_fuzz.cpp brisel_core)
  busbench_add_fuzzer(fuzz_brisel_sdo_client brisel_sdo_client_fuzz.cpp brisel_core)
endif()
