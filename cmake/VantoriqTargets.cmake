# Every library and program of the project is made by one of the two helpers
# below, so our warnings and the include folders are set in one place. The
# language standard is the project's (CMAKE_CXX_STANDARD, top level).

# Our own warnings, linked PRIVATE by every target of the project.
add_library(vq_warnings INTERFACE)
target_compile_options(vq_warnings INTERFACE -Wall -Wextra -Wpedantic)

# vq_library(NAME [INTERFACE | OBJECT] SOURCE... [INCLUDE FOLDER...]
#            [PUBLIC TARGET...] [PRIVATE TARGET...])
# A static library unless INTERFACE or OBJECT is given. Whoever links it
# finds its headers in INCLUDE (relative to the current folder; the current
# folder itself when not given) and gets what PUBLIC names, which its
# headers need; PRIVATE is what only its sources use.
function(vq_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "INTERFACE;OBJECT" "" "INCLUDE;PUBLIC;PRIVATE")
  set(folders)
  foreach(folder IN LISTS arg_INCLUDE)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND folders ${folder})
  endforeach()
  if(NOT folders)
    set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(arg_INTERFACE)
    add_library(${name} INTERFACE ${arg_UNPARSED_ARGUMENTS})
    target_include_directories(${name} INTERFACE ${folders})
    target_link_libraries(${name} INTERFACE ${arg_PUBLIC})
    return()
  endif()
  if(arg_OBJECT)
    add_library(${name} OBJECT ${arg_UNPARSED_ARGUMENTS})
  else()
    add_library(${name} STATIC ${arg_UNPARSED_ARGUMENTS})
  endif()
  target_include_directories(${name} PUBLIC ${folders})
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE vq_warnings ${arg_PRIVATE})
endfunction()

# vq_program(NAME SOURCE... [LINK TARGET...])
# A program (a product, a tool, a benchmark or a test) built from SOURCE and
# linked with what LINK names.
function(vq_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE vq_warnings ${arg_LINK})
endfunction()
