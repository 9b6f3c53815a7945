# The tree in CONTRIBUTING.md's "The layout" held to the real one, so that the page
# cannot drift from the folders:
#
#   cmake -DROOT=SOURCE_DIR [-DDOC=FILE] -P check_layout.cmake
#
# The rule:
# - The tree is the first ``` block after the heading "## The layout": its first line
#   the root, then a folder a line, drawn as `tree` draws it (├── , └── , and │ or
#   blanks in steps of four), a name ending in "/" and what it holds after it.
# - Every folder the tree names must be there.
# - Every folder there, at any depth, must be named, except:
#   - inside a placeholder, a name in capitals (NAME/, FOLDER/): it stands for any
#     folders at its place, and what lies in them is not looked at;
#   - .git, and the top folders that .gitignore leaves out with a line "/NAME/"
#     (builds, dist/): they are no part of the tree.
# Every fault is told on its own line, naming the folder, before the check fails.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=SOURCE_DIR [-DDOC=FILE] -P check_layout.cmake")
endif()
if(NOT DEFINED DOC)
  set(DOC ${ROOT}/CONTRIBUTING.md)
endif()
get_filename_component(doc_name "${DOC}" NAME)

set(faults 0)
macro(fault message)
  message(NOTICE "${message}")
  math(EXPR faults "${faults} + 1")
endmacro()

# The tree block.
file(READ "${DOC}" text)
string(FIND "${text}" "\n## The layout\n" heading)
if(heading EQUAL -1)
  message(FATAL_ERROR "${doc_name} has no heading \"## The layout\"")
endif()
string(SUBSTRING "${text}" ${heading} -1 text)
string(FIND "${text}" "\n```\n" open)
if(open EQUAL -1)
  message(FATAL_ERROR "${doc_name}'s \"The layout\" has no ``` block")
endif()
math(EXPR open "${open} + 5")
string(SUBSTRING "${text}" ${open} -1 text)
string(FIND "${text}" "```" close)
string(SUBSTRING "${text}" 0 ${close} tree)

# The folders it names, each as a path from the root ending in "/", and the folders
# whose folders a placeholder stands for.
set(named "")
set(free "")
set(depth_before -1)
while(NOT tree STREQUAL "")
  string(FIND "${tree}" "\n" eol)
  string(SUBSTRING "${tree}" 0 ${eol} line)
  math(EXPR eol "${eol} + 1")
  string(SUBSTRING "${tree}" ${eol} -1 tree)

  set(depth 0)
  set(rest "${line}")
  if(NOT depth_before EQUAL -1)
    while(TRUE)
      string(FIND "${rest}" "│   " bar)
      string(FIND "${rest}" "    " blank)
      if(bar EQUAL 0)
        string(SUBSTRING "${rest}" 6 -1 rest)  # "│" is three bytes
      elseif(blank EQUAL 0)
        string(SUBSTRING "${rest}" 4 -1 rest)
      else()
        break()
      endif()
      math(EXPR depth "${depth} + 1")
    endwhile()
    if(NOT rest MATCHES "^(├── |└── )")
      message(FATAL_ERROR "${doc_name}'s tree: \"${line}\" is not drawn as a line of the tree")
    endif()
    string(SUBSTRING "${rest}" 10 -1 rest)  # "├── " is ten bytes, as is "└── "
    math(EXPR depth "${depth} + 1")
  endif()
  string(REGEX MATCH "^[^ ]+" name "${rest}")
  if(NOT name MATCHES "/$")
    message(FATAL_ERROR "${doc_name}'s tree: \"${name}\" is no folder (a folder's name ends in /)")
  endif()
  math(EXPR deepest "${depth_before} + 1")
  if(depth GREATER deepest)
    message(FATAL_ERROR "${doc_name}'s tree: \"${line}\" is drawn deeper than the folder above it")
  endif()
  set(depth_before ${depth})

  if(depth EQUAL 0)
    set(path_0 "")
  else()
    math(EXPR parent "${depth} - 1")
    if(name MATCHES "^[A-Z][A-Z0-9_]*/$")
      list(APPEND free "${path_${parent}}")
    else()
      set(path_${depth} "${path_${parent}}${name}")
      if("${path_${depth}}" IN_LIST named)
        fault("${doc_name}'s tree names ${path_${depth}} twice")
      endif()
      list(APPEND named "${path_${depth}}")
    endif()
  endif()
endwhile()

# The folders left out: .git, and .gitignore's top folders.
set(ignored "^\\.git/$")
if(EXISTS ${ROOT}/.gitignore)
  file(STRINGS ${ROOT}/.gitignore patterns REGEX "^/[^/]+/$")
  foreach(pattern IN LISTS patterns)
    string(REGEX REPLACE "([.+^$()|\\[\\]])" "\\\\\\1" pattern "${pattern}")
    string(REPLACE "*" "[^/]*" pattern "${pattern}")
    string(REPLACE "?" "[^/]" pattern "${pattern}")
    string(REGEX REPLACE "^/" "^" pattern "${pattern}")
    list(APPEND ignored "${pattern}$")
  endforeach()
endif()

foreach(folder IN LISTS named)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    fault("${doc_name}'s tree names ${folder}, which is not there: take its line out")
  endif()
endforeach()

# The real tree, folder by folder from the root.
set(waiting "/")
while(waiting)
  list(POP_FRONT waiting folder)
  if(folder STREQUAL "/")
    set(folder "")
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/${folder}*")
  foreach(child IN LISTS children)
    if(NOT IS_DIRECTORY "${ROOT}/${child}" OR IS_SYMLINK "${ROOT}/${child}")
      continue()
    endif()
    set(child "${child}/")
    set(left_out FALSE)
    foreach(pattern IN LISTS ignored)
      if(child MATCHES "${pattern}")
        set(left_out TRUE)
      endif()
    endforeach()
    if(left_out OR "${folder}" IN_LIST free)
      continue()
    endif()
    if("${child}" IN_LIST named)
      list(APPEND waiting "${child}")
    else()
      if(folder STREQUAL "")
        set(where "at the top")
      else()
        set(where "under ${folder}")
      endif()
      fault("${child} is not in ${doc_name}'s tree: add its line ${where} (or, if it is no part of the project, a line to .gitignore)")
    endif()
  endforeach()
endwhile()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} faults between ${doc_name}'s tree and the folders in ${ROOT}")
endif()
list(LENGTH named count)
message(STATUS "${doc_name}'s tree names the ${count} folders there are")
