# Read by CTest after the game tests are listed: the whole-progress run's
# entries, one per world, go in order (each goes on with the profile the one
# before saved; a failed world stops the later ones), and as the longest
# entries of the suite they start before the others.
foreach(world 1 2 3 4)
  set(entry "WholeProgressTest.World${world}")
  set_tests_properties("${entry}" PROPERTIES FIXTURES_SETUP "WholeProgressWorld${world}" COST 1000)
  if(world GREATER 1)
    math(EXPR before "${world} - 1")
    set_tests_properties("${entry}" PROPERTIES FIXTURES_REQUIRED "WholeProgressWorld${before}")
  endif()
endforeach()
