# check_layout.cmake on a small tree of its own that has drifted from its page: a
# folder named but taken away and two folders made but not named are each told by
# name, and nothing that the rule leaves out (inside a placeholder, .git, what
# .gitignore leaves out at the top) is.
#
#   cmake -DCHECK=check_layout.cmake -DSCRATCH=DIR -P check_layout_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${SCRATCH})
foreach(folder models/host models/stray corpus/music/crashes build-fuzz/crashes .git/objects extra)
  file(MAKE_DIRECTORY ${SCRATCH}/${folder})
endforeach()
file(WRITE ${SCRATCH}/.gitignore "/build-*/\n*.swp\n")
file(WRITE ${SCRATCH}/CONTRIBUTING.md [=[
# Working on it

## The layout

```
root/
├── models/         the machine
│   └── host/       the edge
├── corpus/         inputs
│   └── NAME/       a harness's
└── gone/           taken away since
```
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${SCRATCH} -P ${CHECK} RESULT_VARIABLE result OUTPUT_VARIABLE said
                ERROR_VARIABLE said)
file(REMOVE_RECURSE ${SCRATCH})

set(wrong "")
if(result EQUAL 0)
  string(APPEND wrong "the check passed\n")
endif()
foreach(told "names gone/, which is not there" "models/stray/ is not in CONTRIBUTING.md's tree: add its line under models/"
             "extra/ is not in CONTRIBUTING.md's tree: add its line at the top" "3 faults")
  string(FIND "${said}" "${told}" at)
  if(at EQUAL -1)
    string(APPEND wrong "it did not say \"${told}\"\n")
  endif()
endforeach()
if(said MATCHES "music|crashes|build-fuzz|\\.git/")
  string(APPEND wrong "it told of a folder the rule leaves out\n")
endif()
if(wrong)
  message(FATAL_ERROR "${wrong}what it said:\n${said}")
endif()
