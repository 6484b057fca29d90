# libdeflate's decompressor built as a static library from Debian's source
# package, for the builds that cannot take Debian's binary package: the
# Windows build (Debian has no mingw build of it) and the fuzz build (so the
# sanitizers see inside it too). scripts/fetch-libdeflate.sh fetches the
# pinned version below into build/deps; the native build links Debian's
# libdeflate-dev of the same release instead.
set(STUB_LIBDEFLATE_VERSION "1.14-1")
string(REGEX REPLACE "-[^-]*$" "" _stub_libdeflate_upstream "${STUB_LIBDEFLATE_VERSION}")
set(STUB_LIBDEFLATE_SOURCE "${CMAKE_SOURCE_DIR}/build/deps/libdeflate-${_stub_libdeflate_upstream}"
    CACHE PATH "Unpacked Debian source package of libdeflate ${STUB_LIBDEFLATE_VERSION}")

set(_stub_libdeflate_found "")
if(EXISTS "${STUB_LIBDEFLATE_SOURCE}/.debian-version")
  file(STRINGS "${STUB_LIBDEFLATE_SOURCE}/.debian-version" _stub_libdeflate_found LIMIT_COUNT 1)
endif()
if(NOT _stub_libdeflate_found STREQUAL STUB_LIBDEFLATE_VERSION)
  message(FATAL_ERROR "libdeflate ${STUB_LIBDEFLATE_VERSION} source not found in ${STUB_LIBDEFLATE_SOURCE} "
                      "(found: '${_stub_libdeflate_found}'): run scripts/setup.sh, which fetches it with apt")
endif()

# Only what zlib-stream decoding needs; the CPU feature probes pick the
# vector code paths at run time.
add_library(stub_libdeflate STATIC
  ${STUB_LIBDEFLATE_SOURCE}/lib/deflate_decompress.c
  ${STUB_LIBDEFLATE_SOURCE}/lib/zlib_decompress.c
  ${STUB_LIBDEFLATE_SOURCE}/lib/adler32.c
  ${STUB_LIBDEFLATE_SOURCE}/lib/utils.c
  ${STUB_LIBDEFLATE_SOURCE}/lib/x86/cpu_features.c)
set_target_properties(stub_libdeflate PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
target_include_directories(stub_libdeflate SYSTEM PUBLIC ${STUB_LIBDEFLATE_SOURCE})
# Its own flags; -O2 even in a size-optimised build, since the decoder is the
# extraction's hot loop.
target_compile_options(stub_libdeflate PRIVATE -O2 -fomit-frame-pointer -w)
