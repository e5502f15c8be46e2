# Read by CTest after the game layer tests are listed. The tile layer's pixel
# test is a process with one short GL test: at its exit LeakSanitizer's walk
# of the GL driver threads' local storage crashed it, so that walk is off for
# this entry only (elsewhere it is needed: the loader's allocations are found
# through it).
set_tests_properties(TileLayerPixelTest PROPERTIES ENVIRONMENT "LSAN_OPTIONS=use_tls=0")
