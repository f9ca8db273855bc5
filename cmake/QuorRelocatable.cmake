# A build that no absolute path of the checkout reaches through what the
# compiler cache hashes, so that a clone of the same commit in another folder
# finds every object in the cache. Three things carry such paths:
#  - CMake's unity batches include their files by absolute path: the batches
#    are written here instead, each including its files by their path in the
#    source tree, which is on the include path of every target with batches;
#  - a definition whose value is a file of the build or source tree (a
#    program's or module's $<TARGET_FILE:...>, the data folder): it moves to
#    a small generated unit of the target, which alone holds the path, and a
#    generated header, the same in every clone, declares it and defines the
#    name to it;
#  - the command line and the debug information: the cache's base directory
#    is the source root (see the launcher in the top CMakeLists.txt) and the
#    debug paths are mapped to it.
#
#   quor_relocatable_build(): applies the first two to every target.

function(quor_relocatable_targets out folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    quor_relocatable_targets(sub_targets ${sub})
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether <value> names a path of this checkout or its build tree.
function(quor_is_tree_path out value)
  set(${out} FALSE PARENT_SCOPE)
  foreach(root "$<TARGET_FILE" "${PROJECT_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
    string(FIND "${value}" "${root}" at)
    if(NOT at EQUAL -1)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The unity batches of <target>, written as CMake would (its sources in their
# order, <batch size> a batch, each language apart), but including each file
# by its path relative to the source root.
function(quor_relocatable_batches target)
  get_target_property(unity ${target} UNITY_BUILD)
  if(NOT unity)
    return()
  endif()
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT size)
    set(size 8)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(folder ${binary_dir}/${target}.batches)
  set(kept)
  set(batches)
  set(extension_cpp "\\.(cpp|cc|cxx)$")
  set(extension_c "\\.c$")
  foreach(language cpp c)
    set(batch)
    set(index 0)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<" OR NOT source MATCHES "${extension_${language}}")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(generated ${path} TARGET_DIRECTORY ${target} GENERATED)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE inside)
      if(skip OR generated OR NOT inside)
        continue()
      endif()
      list(APPEND batch ${path})
      list(LENGTH batch count)
      if(count EQUAL size)
        quor_relocatable_batch(${folder}/unity_${index}.${language} "${batch}")
        math(EXPR index "${index} + 1")
        set(batch)
      endif()
    endforeach()
    if(batch)
      quor_relocatable_batch(${folder}/unity_${index}.${language} "${batch}")
    endif()
  endforeach()
  # What is not in a batch stays as it was.
  foreach(source IN LISTS sources)
    set(path ${source})
    if(NOT source MATCHES "\\$<")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    endif()
    if(NOT path IN_LIST quor_batched)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES SOURCES "${kept};${batches}" UNITY_BUILD OFF)
  if(batches)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# Writes one batch <file> including <paths>, and adds it to the caller's
# batches and the paths to its quor_batched.
macro(quor_relocatable_batch file paths)
  set(content "/* one batch of the unity build, its files by their path in the source tree */\n")
  foreach(batched ${paths})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${batched})
    string(APPEND content "#include \"${relative}\"\n")
    list(APPEND quor_batched ${batched})
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
  list(APPEND batches ${file})
endmacro()

# The definitions of <target> whose values are tree paths, moved to a
# generated unit and header (see above).
function(quor_relocatable_paths target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    return()
  endif()
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(NOT definitions)
    return()
  endif()
  # A target may be given one definition twice (by two set-up functions).
  list(REMOVE_DUPLICATES definitions)
  get_target_property(binary_dir ${target} BINARY_DIR)
  string(MAKE_C_IDENTIFIER ${target} id)
  set(kept)
  set(header "// Paths of the build and source trees, held by this target's paths unit.\n#pragma once\n")
  set(source "")
  foreach(definition IN LISTS definitions)
    if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"([^\"]*)\"$")
      set(name ${CMAKE_MATCH_1})
      set(value ${CMAKE_MATCH_2})
      quor_is_tree_path(tree "${value}")
      if(tree)
        string(APPEND header "extern const char* const quor_path_${id}_${name};\n"
                             "#define ${name} quor_path_${id}_${name}\n")
        string(APPEND source "extern const char* const quor_path_${id}_${name} = \"${value}\";\n")
        continue()
      endif()
    endif()
    list(APPEND kept "${definition}")
  endforeach()
  if(source STREQUAL "")
    return()
  endif()
  set(folder ${binary_dir}/CMakeFiles/${target}.dir/paths)
  file(CONFIGURE OUTPUT ${folder}/quor_paths.h CONTENT "${header}" @ONLY)
  file(GENERATE OUTPUT ${folder}/quor_paths.cpp CONTENT "${source}")
  set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
  set_property(TARGET ${target} APPEND PROPERTY SOURCES ${folder}/quor_paths.cpp)
  target_compile_options(${target} PRIVATE "SHELL:-include ${folder}/quor_paths.h")
endfunction()

function(quor_relocatable_build)
  quor_relocatable_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(INTERFACE_LIBRARY|UTILITY)$")
      quor_relocatable_batches(${target})
      quor_relocatable_paths(${target})
    endif()
  endforeach()
endfunction()
