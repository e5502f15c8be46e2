# Read by CTest after the game tests are listed. The scenery, covered scenery,
# menu blur, movie bar, cut-scene ledge, fixed frame, effect place, masked tile
# frame and frame fragment tests draw levels on OpenGL: at its exit
# LeakSanitizer's walk of the GL driver threads' local storage would crash it,
# so that walk is off for these entries only (as for the tile layer's pixel test).
foreach(test SceneryFillsViewTest CoveredSceneryTest MenuBlurTest MovieBarsTest CutSceneLedgeTest FixedFramesTest
        HeroEffectsPlaceTest MaskedTilesFramesTest FrameFragmentsTest)
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "LSAN_OPTIONS=use_tls=0")
endforeach()
