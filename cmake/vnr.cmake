# Shared helpers of the build: per-instance object libraries of the common library and the engines,
# and the shared object that gathers them.

set(VNR_ALL_OBJECT_LIBS "")

# One object library per engine instance, over every source of the common folders, compiled with
# VNR_INSTANCE=<prefix> so that each instance gets its own namespace and exported names.
function(vnr_add_common_instances)
  set(sources "")
  foreach(dir IN LISTS VNR_COMMON_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
    # Listed subfolders of a common folder are built with it.
    foreach(sub IN LISTS VNR_COMMON_SUBDIRS_${dir})
      file(GLOB sub_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/${sub}/*.cpp)
      list(APPEND sources ${sub_sources})
    endforeach()
  endforeach()
  foreach(inst IN LISTS VNR_INSTANCES)
    add_library(vnr_common_${inst} OBJECT ${sources})
    vnr_instance_settings(vnr_common_${inst} ${inst})
    list(APPEND objs vnr_common_${inst})
  endforeach()
  set(VNR_ALL_OBJECT_LIBS ${VNR_ALL_OBJECT_LIBS} ${objs} PARENT_SCOPE)
endfunction()

function(vnr_instance_settings target inst)
  target_compile_definitions(${target} PUBLIC VNR_INSTANCE=${inst} VNR_INSTANCE_${inst}=1)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  find_package(Threads REQUIRED)
  target_link_libraries(${target} PUBLIC Threads::Threads)
endfunction()

# An engine folder's sources, built once per instance that carries the engine; they see the common
# library of the same instance.
function(vnr_add_engine folder)
  set(dir ${CMAKE_SOURCE_DIR}/engines/${folder})
  # Engine folders may hold subfolders (interface, core, render, ...); every source below is built.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(objs "")
  foreach(inst IN LISTS ARGN)
    set(target vnr_engine_${folder}_${inst})
    if(sources)
      add_library(${target} OBJECT ${sources})
      vnr_instance_settings(${target} ${inst})
      list(APPEND objs ${target})
    endif()
    set_property(GLOBAL APPEND PROPERTY VNR_ENGINE_INSTANCES "${folder}:${inst}")
  endforeach()
  set(VNR_ALL_OBJECT_LIBS ${VNR_ALL_OBJECT_LIBS} ${objs} PARENT_SCOPE)
endfunction()

# libzvvideoprocess.so: every instance, every engine, the wrapper and the software stabiliser.
function(vnr_add_library)
  file(GLOB_RECURSE host_sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/wrapper/*.cpp ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/platform/*.cpp)
  set(objects "")
  foreach(lib IN LISTS VNR_ALL_OBJECT_LIBS)
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  # The host layer (wrapper, software stabiliser, platform layers) is one object library, so that its
  # tests link the same objects as the shared library.
  add_library(vnr_host OBJECT ${host_sources})
  target_include_directories(vnr_host PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
  find_package(Threads REQUIRED)
  target_link_libraries(vnr_host PUBLIC Threads::Threads m)
  list(APPEND objects $<TARGET_OBJECTS:vnr_host>)
  add_library(zvvideoprocess SHARED ${objects})
  target_include_directories(zvvideoprocess PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                             PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(zvvideoprocess PRIVATE Threads::Threads m)
  target_link_options(zvvideoprocess PRIVATE -Wl,--no-undefined)
endfunction()
