# Build helpers shared by every target of the project.

# Flags every target of ours gets: the source is UTF-8, the program's text is Shift-JIS.
function(tessel_engine_target target)
  target_compile_options(${target} PRIVATE
    -finput-charset=UTF-8 -fexec-charset=CP932
    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  if(TESSEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC's flow warnings at -O3 fire on std::string and vector code inlined across calls (false
    # alarms of GCC 12); they stay warnings there so an optimised build is not refused.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-error=restrict
        -Wno-error=stringop-overflow -Wno-error=maybe-uninitialized -Wno-error=array-bounds>)
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(TESSEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${TESSEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=${TESSEL_SANITIZE})
  endif()
endfunction()

# One static library per engine folder, src/<name>/*.cpp, linking the engine libraries of the
# layers below it that it calls (docs/architecture.md):
#   tessel_library(vm DEPENDS tessel_platform tessel_host)
function(tessel_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT srcs)
    message(FATAL_ERROR "src/${name} holds no sources: add the library when the folder exists")
  endif()
  add_library(tessel_${name} STATIC ${srcs})
  tessel_engine_target(tessel_${name})
  if(arg_DEPENDS)
    target_link_libraries(tessel_${name} PUBLIC ${arg_DEPENDS})
  endif()
endfunction()

# The host layer: the common POSIX part, the SDL2 backend and the headless backend. The desktop
# libraries are its own business: linked privately, their headers on its private include path.
function(tessel_host_library)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/host/*.cpp)
  set(imgui_backends /usr/share/doc/libimgui-dev/examples/backends)
  add_library(tessel_host STATIC ${srcs}
    ${imgui_backends}/imgui_impl_sdl.cpp ${imgui_backends}/imgui_impl_sdlrenderer.cpp)
  tessel_engine_target(tessel_host)
  set_source_files_properties(${imgui_backends}/imgui_impl_sdl.cpp ${imgui_backends}/imgui_impl_sdlrenderer.cpp
    PROPERTIES COMPILE_OPTIONS "-w;-finput-charset=UTF-8;-fexec-charset=UTF-8")
  target_include_directories(tessel_host PRIVATE /usr/include/imgui /usr/include/imgui/backends)
  target_link_libraries(tessel_host PRIVATE PkgConfig::SDL2 imgui stb PkgConfig::FONTCONFIG PkgConfig::FREETYPE)
  # The engine's worker threads and locks are std::thread and std::mutex everywhere above.
  target_link_libraries(tessel_host PUBLIC Threads::Threads)
endfunction()

# The fixture builders (script assembler, archive builder, picture encoder) as one library for
# the tools, the tests and the benchmarks; the tessel program does not link it.
function(tessel_fixtures_library)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/fixtures/*.cpp)
  add_library(tessel_fixtures STATIC ${srcs})
  tessel_engine_target(tessel_fixtures)
  target_include_directories(tessel_fixtures PUBLIC ${PROJECT_SOURCE_DIR}/tools)
  # The assembler reads the program's whole builtin table, which the front end assembles.
  target_link_libraries(tessel_fixtures PUBLIC tessel_app tessel_graphics tessel_vm tessel_platform tessel_host)
endfunction()

# One executable per tool, tools/<name>/*.cpp, linked with the fixture builders.
function(tessel_tools)
  foreach(tool ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/${tool}/*.cpp)
    add_executable(${tool} ${srcs})
    tessel_engine_target(${tool})
    target_link_libraries(${tool} PRIVATE tessel_fixtures)
  endforeach()
endfunction()
