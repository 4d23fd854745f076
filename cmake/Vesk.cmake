# Helpers that keep each module's CMakeLists.txt a few lines long.
#
#   vesk_module(Name [DEPS a b ...] [LIBS x y ...] [PRIVATE_LIBS ...])
#       One static library from Public/**.cpp and Private/**.cpp. Public/ is the
#       include folder other modules see; Private/ is seen by the module and its
#       tests. DEPS are other modules (linked publicly), LIBS outside libraries.
#       Defines NAME_API (upper-case module name) as empty, as module exports
#       have no meaning in a static build.
#   vesk_test(Name [SUBDIR Group] [DEPS ...] [LIBS ...] [SOURCES ...])
#       One GoogleTest binary NameTests from Tests/**.cpp (or SOURCES), linked to
#       the module Name and DEPS, discovered by CTest. With SUBDIR the binary is
#       NameGroupTests and takes Tests/Group/**.cpp only. Makes nothing when
#       VESK_TESTS is off: what follows a vesk_test checks if(TARGET ...Tests).
#   vesk_program(Name [DEPS ...] [LIBS ...] [SOURCES ...] [STAGE])
#       An executable; STAGE puts it into the client's Binaries/Linux folder.
#   vesk_fuzz(Name SOURCES ... DEPS ...)
#       A libFuzzer target, built only with VESK_FUZZ (all of them: target
#       FuzzTargets), into build-fuzz/fuzz/.

set(VESK_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Werror)

function(_vesk_common target)
  target_compile_options(${target} PRIVATE ${VESK_WARNINGS} -pipe)
  if(VESK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(VESK_FUZZ)
    # The parsers under the fuzz targets live in the modules: they get the
    # coverage hooks and the sanitizers too, so a fault inside them is found
    # where it happens. Every other program of this build links the same
    # sanitizer runtimes, which also define the coverage hooks.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

function(vesk_module name)
  cmake_parse_arguments(ARG "INTERFACE" "" "DEPS;LIBS;PRIVATE_LIBS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/Public/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/Private/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/Public/*.c" "${CMAKE_CURRENT_SOURCE_DIR}/Private/*.c")
  string(TOUPPER "${name}" _upper)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/Public" PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/Private")
    target_compile_definitions(${name} PUBLIC ${_upper}_API=)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_DEPS} ${ARG_PRIVATE_LIBS})
    _vesk_common(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/Public")
    target_compile_definitions(${name} INTERFACE ${_upper}_API=)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VESK_MODULES ${name})
  set_property(TARGET ${name} PROPERTY VESK_MODULE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

function(vesk_test name)
  cmake_parse_arguments(ARG "" "SUBDIR" "DEPS;LIBS;SOURCES" ${ARGN})
  if(NOT VESK_TESTS)
    return()
  endif()
  if(ARG_SOURCES)
    set(_srcs ${ARG_SOURCES})
  elseif(ARG_SUBDIR)
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Tests/${ARG_SUBDIR}/*.cpp")
  else()
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp")
  endif()
  if(NOT _srcs)
    return()
  endif()
  set(_t ${name}${ARG_SUBDIR}Tests)
  add_executable(${_t} ${_srcs})
  set_property(GLOBAL APPEND PROPERTY VESK_EXECUTABLES ${_t})
  if(TARGET ${name})
    target_link_libraries(${_t} PRIVATE ${name})
  endif()
  target_link_libraries(${_t} PRIVATE ${ARG_DEPS} ${ARG_LIBS} VeskTestMain GTest::gmock)
  target_include_directories(${_t} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/Private" "${CMAKE_CURRENT_SOURCE_DIR}/Tests")
  target_compile_definitions(${_t} PRIVATE VESK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}" VESK_REPO_DIR="${CMAKE_SOURCE_DIR}" VESK_BINARIES_DIR="${VESK_BINARIES_DIR}" VESK_BUILD_DIR="${CMAKE_BINARY_DIR}")
  _vesk_common(${_t})
  gtest_discover_tests(${_t} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

function(vesk_program name)
  cmake_parse_arguments(ARG "STAGE" "OUTPUT_NAME" "DEPS;LIBS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(_srcs ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Private/*.cpp")
  endif()
  add_executable(${name} ${_srcs})
  set_property(GLOBAL APPEND PROPERTY VESK_EXECUTABLES ${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${ARG_LIBS})
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/Private")
  _vesk_common(${name})
  if(ARG_STAGE)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${VESK_BINARIES_DIR}")
  endif()
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME "${ARG_OUTPUT_NAME}")
  endif()
endfunction()

function(vesk_fuzz name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS;SOURCES" ${ARGN})
  if(NOT VESK_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VESK_EXECUTABLES ${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${ARG_LIBS})
  # VeskFuzzSupport.h: the check and temporary folder the targets share.
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/Tests/Fuzz/Support")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  set_property(GLOBAL APPEND PROPERTY VESK_FUZZ_TARGETS ${name})
endfunction()

# One target that builds every fuzz target (the test command's fuzz smoke run
# builds only these). Called once, after every module is known.
function(vesk_add_fuzz_aggregate)
  get_property(_targets GLOBAL PROPERTY VESK_FUZZ_TARGETS)
  if(VESK_FUZZ AND _targets)
    add_custom_target(FuzzTargets DEPENDS ${_targets})
  endif()
endfunction()

# Copies Config/ and Content/ of the repository into the staged client folder
# on every build, and makes the writable folders the programs expect.
function(vesk_stage_project_folder)
  add_custom_target(StageProjectFolder ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VESK_CLIENT_STAGE}/Config" "${VESK_CLIENT_STAGE}/Content" "${VESK_CLIENT_STAGE}/Saved" "${VESK_CLIENT_STAGE}/User"
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR} -DDST=${VESK_CLIENT_STAGE} -P "${CMAKE_SOURCE_DIR}/cmake/StageFolders.cmake"
    COMMENT "Staging project folder ${VESK_CLIENT_STAGE}")
endfunction()

# Module libraries are linked whole into every program and test: classes,
# structs and services register themselves from static initialisers in their
# own object files, which a plain static link drops when nothing else in the
# program refers to them. The archives are named once, inside one
# --whole-archive group ahead of the ordinary link line (where they stay, so
# outside libraries still resolve in order). Called once, after every module
# is known.
function(_vesk_collect_modules target out)
  set(_seen ${${out}})
  get_target_property(_libs ${target} LINK_LIBRARIES)
  get_target_property(_ilibs ${target} INTERFACE_LINK_LIBRARIES)
  foreach(_l IN LISTS _libs _ilibs)
    if(_l AND TARGET ${_l} AND NOT _l IN_LIST _seen)
      get_property(_mods GLOBAL PROPERTY VESK_MODULES)
      get_target_property(_type ${_l} TYPE)
      if(_l IN_LIST _mods OR _type STREQUAL "STATIC_LIBRARY" OR _type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND _seen ${_l})
        _vesk_collect_modules(${_l} _seen)
      endif()
    endif()
  endforeach()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

function(vesk_link_modules_whole)
  get_property(_mods GLOBAL PROPERTY VESK_MODULES)
  get_property(_exes GLOBAL PROPERTY VESK_EXECUTABLES)
  foreach(_e IN LISTS _exes)
    set(_deps)
    _vesk_collect_modules(${_e} _deps)
    set(_files)
    foreach(_d IN LISTS _deps)
      get_target_property(_type ${_d} TYPE)
      if(_d IN_LIST _mods AND _type STREQUAL "STATIC_LIBRARY")
        list(APPEND _files "$<TARGET_FILE:${_d}>")
      endif()
    endforeach()
    if(_files)
      target_link_options(${_e} PRIVATE "LINKER:--whole-archive" ${_files} "LINKER:--no-whole-archive")
    endif()
  endforeach()
endfunction()
