# Read by CTest after the game tests are listed. The scenery, menu blur,
# movie bar, cut-scene ledge and frame fragment tests draw levels on OpenGL:
# at its exit LeakSanitizer's walk of the GL driver threads' local storage
# would crash it, so that walk is off for these entries only (as for the
# tile layer's pixel test).
set_tests_properties(SceneryFillsViewTest PROPERTIES ENVIRONMENT "LSAN_OPTIONS=use_tls=0")
set_tests_properties(MenuBlurTest PROPERTIES ENVIRONMENT "LSAN_OPTIONS=use_tls=0")
set_tests_properties(MovieBarsTest PROPERTIES ENVIRONMENT "LSAN_OPTIONS=use_tls=0")
set_tests_properties(CutSceneLedgeTest PROPERTIES ENVIRONMENT "LSAN_OPTIONS=use_tls=0")
set_tests_properties(FrameFragmentsTest PROPERTIES ENVIRONMENT "LSAN_OPTIONS=use_tls=0")
