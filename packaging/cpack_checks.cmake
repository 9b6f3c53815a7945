# Read by cpack before it packs. Without dpkg-shlibdeps, or without the file tool that
# finds the programs for it, CPack would quietly make a package that depends on
# nothing; better no package.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool dpkg-shlibdeps file)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
      message(FATAL_ERROR "${tool} is missing, so the package's dependencies cannot be found: "
                          "scripts/install-deps --with-package installs it")
    endif()
  endforeach()
endif()
