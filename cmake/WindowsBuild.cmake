# Windows cross build: Stub.exe, the builder, the test helpers and the
# Windows-side unit tests, all linked statically so they run on a bare system.
enable_language(RC)
include(ExternalProject)

set(STUB_WIN_DEFS WINVER=0x0601 _WIN32_WINNT=0x0601 NOMINMAX _FILE_OFFSET_BITS=64)
set(STUB_STATIC_LINK -static -static-libgcc -static-libstdc++ $<$<CONFIG:MinSizeRel,Release>:-s>)

find_library(STUB_ZLIB_STATIC NAMES libz.a REQUIRED)
target_link_libraries(stubcore PUBLIC ${STUB_ZLIB_STATIC})
include(cmake/Libdeflate.cmake)
target_link_libraries(stubcore PUBLIC stub_libdeflate)
target_compile_definitions(stubcore PUBLIC ${STUB_WIN_DEFS})

if(NOT STUB_WIN_SOURCES)
  file(WRITE ${CMAKE_BINARY_DIR}/generated/stubwin_empty.cpp "// the Win32 layer has no sources yet\n")
  set(STUB_WIN_SOURCES ${CMAKE_BINARY_DIR}/generated/stubwin_empty.cpp)
endif()
add_library(stubwin STATIC ${STUB_WIN_SOURCES})
target_include_directories(stubwin PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(stubwin PRIVATE ${STUB_WARNINGS})
target_link_libraries(stubwin PUBLIC stubcore comctl32 gdi32 user32 kernel32 advapi32 shell32 ole32 version)
# A few portable modules take their answers from the system through routines
# the Win32 layer defines (settings access, shell folders, macro values), so
# the two libraries are linked as a group.
target_link_libraries(stubcore INTERFACE stubwin)
# A chain such as shut-down step -> macros -> shell folders crosses between
# the two libraries more than twice.
set_property(TARGET stubcore stubwin PROPERTY LINK_INTERFACE_MULTIPLICITY 4)

# The post-link fix-up tool runs on the host, so it is built with the host compiler.
ExternalProject_Add(host_pefix
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/pefix
  BINARY_DIR ${CMAKE_BINARY_DIR}/host-pefix
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/host-pefix/pefix)
set(STUB_PEFIX ${CMAKE_BINARY_DIR}/host-pefix/pefix)

configure_file(stub/StubVersion.h.in ${CMAKE_BINARY_DIR}/generated/StubVersion.h @ONLY)

add_executable(Stub WIN32 stub/Entry_win.cpp stub/Stub.rc)
target_include_directories(Stub PRIVATE ${CMAKE_BINARY_DIR}/generated)
set_source_files_properties(stub/Stub.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/stub/Stub.manifest;${CMAKE_SOURCE_DIR}/stub/Stub.ico")
target_compile_options(Stub PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${STUB_WARNINGS}>)
target_link_libraries(Stub PRIVATE stubwin)
target_link_options(Stub PRIVATE ${STUB_STATIC_LINK})
add_dependencies(Stub host_pefix)
# A package needs the image header at 0x100 and the DOS area 0x90-0xFF free.
add_custom_command(TARGET Stub POST_BUILD
  COMMAND ${STUB_PEFIX} $<TARGET_FILE:Stub>
  COMMENT "Moving the image header of Stub.exe to 0x100")

# The package builder, Windows build.
add_subdirectory(tools/stubpack)

# Test helpers: one program per file testhelpers/<Name>_win.cpp.
file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/testhelpers/*_win.cpp)
foreach(src ${helpers})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_win$" "" name ${name})
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE ${STUB_WARNINGS})
  target_link_libraries(${name} PRIVATE stubwin)
  target_link_options(${name} PRIVATE ${STUB_STATIC_LINK})
endforeach()

# Windows-side unit tests: the portable tests again (LLP64, msvcrt) plus the
# tests of the Win32 layer, run under Wine by the test harness.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
file(GLOB win_tests CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp ${CMAKE_SOURCE_DIR}/tests/win/*.cpp)
add_executable(win_tests ${win_tests})
target_compile_options(win_tests PRIVATE ${STUB_WARNINGS})
target_link_libraries(win_tests PRIVATE stubpacklib stubwin gtest gtest_main)
target_link_options(win_tests PRIVATE ${STUB_STATIC_LINK})
target_compile_definitions(win_tests PRIVATE STUB_TEST_DATA="Z:${CMAKE_SOURCE_DIR}/tests/data")
