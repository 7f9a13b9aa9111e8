# Build helpers shared by every target of the project.

set(TESSEL_ENGINE_LIBS "" CACHE INTERNAL "")

# Flags every target of ours gets: the source is UTF-8, the program's text is Shift-JIS.
function(tessel_engine_target target)
  target_compile_options(${target} PRIVATE
    -finput-charset=UTF-8 -fexec-charset=CP932
    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  if(TESSEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(TESSEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${TESSEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=${TESSEL_SANITIZE})
  endif()
endfunction()

# One static library per engine folder: src/<name>/*.cpp.
function(tessel_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(tessel_${name} STATIC ${srcs})
  tessel_engine_target(tessel_${name})
  set(TESSEL_ENGINE_LIBS ${TESSEL_ENGINE_LIBS} tessel_${name} CACHE INTERNAL "")
endfunction()

# The host layer: the common POSIX part, the SDL2 backend and the headless backend.
function(tessel_host_library)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/host/*.cpp)
  set(imgui_backends /usr/share/doc/libimgui-dev/examples/backends)
  add_library(tessel_host STATIC ${srcs}
    ${imgui_backends}/imgui_impl_sdl.cpp ${imgui_backends}/imgui_impl_sdlrenderer.cpp)
  tessel_engine_target(tessel_host)
  set_source_files_properties(${imgui_backends}/imgui_impl_sdl.cpp ${imgui_backends}/imgui_impl_sdlrenderer.cpp
    PROPERTIES COMPILE_OPTIONS "-w;-finput-charset=UTF-8;-fexec-charset=UTF-8")
  target_include_directories(tessel_host PRIVATE /usr/include/imgui /usr/include/imgui/backends)
  target_include_directories(tessel_host PRIVATE ${SDL2_INCLUDE_DIRS} ${FREETYPE_INCLUDE_DIRS} ${FFMPEG_INCLUDE_DIRS})
endfunction()

# tessel_engine: every engine library, linked as one group so that the hooks between
# layers resolve whatever the order, plus the libraries they call.
function(tessel_finish_engine)
  string(REPLACE ";" "," joined "${TESSEL_ENGINE_LIBS};tessel_host")
  add_library(tessel_engine INTERFACE)
  target_link_libraries(tessel_engine INTERFACE "$<LINK_GROUP:RESCAN,${joined}>"
    PkgConfig::SDL2 imgui stb PkgConfig::FREETYPE PkgConfig::FFMPEG
    PkgConfig::PNG PkgConfig::ZLIB PkgConfig::JPEG PkgConfig::OGGVORBIS Threads::Threads)
endfunction()

# One executable per folder under tools/ (tools/<name>/*.cpp), linked with the engine.
function(tessel_tools)
  file(GLOB dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tools/*)
  foreach(dir ${dirs})
    if(IS_DIRECTORY ${dir})
      get_filename_component(tool ${dir} NAME)
      file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
      if(srcs)
        add_executable(${tool} ${srcs})
        tessel_engine_target(${tool})
        target_link_libraries(${tool} PRIVATE tessel_engine)
      endif()
    endif()
  endforeach()
endfunction()
