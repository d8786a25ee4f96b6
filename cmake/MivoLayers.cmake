# The layers of the tree and what each may use: app -> framework -> runtime -> runtime/platform,
# with the resources, tools, tests, benchmarks and fuzzers beside them. Read by the
# configuration (links) and by check_includes.cmake (includes).

# Layers and the folders each one holds (relative to the top of the tree); a file belongs to
# the layer whose folder is the longest prefix of its path.
set(MIVO_LAYERS platform runtime resources framework app tools tests bench fuzz)
set(MIVO_LAYER_platform_FOLDERS runtime/platform)
set(MIVO_LAYER_runtime_FOLDERS runtime)
set(MIVO_LAYER_resources_FOLDERS resources)
set(MIVO_LAYER_framework_FOLDERS framework)
set(MIVO_LAYER_app_FOLDERS app)
set(MIVO_LAYER_tools_FOLDERS tools)
set(MIVO_LAYER_tests_FOLDERS tests)
set(MIVO_LAYER_bench_FOLDERS bench)
set(MIVO_LAYER_fuzz_FOLDERS fuzz)

# What each layer may include and link besides itself.
set(MIVO_LAYER_platform_USES "")
set(MIVO_LAYER_runtime_USES platform)
set(MIVO_LAYER_resources_USES runtime platform)
set(MIVO_LAYER_framework_USES resources runtime platform)
set(MIVO_LAYER_app_USES framework resources runtime platform)
set(MIVO_LAYER_tools_USES resources runtime platform)
set(MIVO_LAYER_tests_USES app framework resources runtime platform tools)
set(MIVO_LAYER_bench_USES tests app framework resources runtime platform tools)
set(MIVO_LAYER_fuzz_USES runtime platform)

# Folders whose files may not include Qt: the window engine draws through its display backend.
set(MIVO_QT_FREE_FOLDERS runtime/window runtime/report)

# Sets `out_var` to the layer of `path` (relative to the top of the tree), empty for none.
function(mivo_layer_of path out_var)
  set(found "")
  set(found_length -1)
  foreach(layer IN LISTS MIVO_LAYERS)
    foreach(prefix IN LISTS MIVO_LAYER_${layer}_FOLDERS)
      string(LENGTH "${prefix}" length)
      if((path STREQUAL prefix OR path MATCHES "^${prefix}/") AND length GREATER found_length)
        set(found ${layer})
        set(found_length ${length})
      endif()
    endforeach()
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# Stops the configuration when a target of ours links a library of a layer it may not use.
# Looks at every target defined in `dir` and below; called once every target exists.
function(mivo_check_layer_links dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(target_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${target_dir})
    mivo_layer_of("${folder}" layer)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT layer OR NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      if(NOT TARGET ${link})
        continue()
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(link_dir ${link} SOURCE_DIR)
      file(RELATIVE_PATH link_folder ${PROJECT_SOURCE_DIR} ${link_dir})
      mivo_layer_of("${link_folder}" link_layer)
      if(link_layer AND NOT link_layer STREQUAL layer AND
         NOT link_layer IN_LIST MIVO_LAYER_${layer}_USES)
        message(FATAL_ERROR "${target} (${folder}) links ${link} (${link_folder}): the ${layer} "
                            "layer may use only: ${MIVO_LAYER_${layer}_USES}")
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    mivo_check_layer_links(${subdir})
  endforeach()
endfunction()
