# Every outside library the program links, found once.

# A library named on a link line but used by nothing in the binary is not loaded at start: the
# GTK and WebKit packages name dozens. Debian's compiler already links this way; others may not.
add_link_options(LINKER:--as-needed)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(date REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)

# libdeflate inflates the objects of Git's pack files (src/git/pack_reader.cpp), a small commit
# or tree in a fraction of zlib's time: linked in from its static archive, so no process loads
# one more shared library at start for it.
find_library(QM_LIBDEFLATE_ARCHIVE NAMES libdeflate.a REQUIRED)
find_path(QM_LIBDEFLATE_INCLUDE libdeflate.h REQUIRED)
add_library(qm_libdeflate STATIC IMPORTED)
set_target_properties(qm_libdeflate PROPERTIES IMPORTED_LOCATION ${QM_LIBDEFLATE_ARCHIVE}
                                               INTERFACE_INCLUDE_DIRECTORIES ${QM_LIBDEFLATE_INCLUDE})

# fmt, spdlog and toml++ are compiled into our programs from their installed headers instead of
# linked as the shared libraries Debian ships (static_deps/): those three and the shared C++
# runtime they need were a third of a one-command process's start, most of it the loader binding
# thousands of their symbols. The targets carry the packages' own names and compile definitions,
# so every file is compiled as before.
foreach(header fmt/format-inl.h spdlog/spdlog-inl.h toml++/toml.h)
  find_path(qm_header_dir ${header} REQUIRED NO_CACHE)
endforeach()
set(QM_STATIC_DEPS ${CMAKE_CURRENT_LIST_DIR}/static_deps)
add_library(qm_fmt STATIC ${QM_STATIC_DEPS}/fmt.cpp)
target_compile_definitions(qm_fmt PUBLIC FMT_SHARED)
target_compile_features(qm_fmt PUBLIC cxx_variadic_templates)
add_library(fmt::fmt ALIAS qm_fmt)
add_library(qm_spdlog STATIC ${QM_STATIC_DEPS}/spdlog.cpp)
target_compile_definitions(qm_spdlog PUBLIC SPDLOG_SHARED_LIB SPDLOG_COMPILED_LIB SPDLOG_FMT_EXTERNAL)
target_link_libraries(qm_spdlog PUBLIC Threads::Threads fmt::fmt)
add_library(spdlog::spdlog ALIAS qm_spdlog)
add_library(qm_tomlplusplus STATIC ${QM_STATIC_DEPS}/toml.cpp)
target_compile_features(qm_tomlplusplus PUBLIC cxx_std_17)
target_compile_options(qm_tomlplusplus PUBLIC -DTOML_HEADER_ONLY=0 -DTOML_SHARED_LIB=1)
add_library(tomlplusplus::tomlplusplus ALIAS qm_tomlplusplus)

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(WEBKIT_WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
pkg_check_modules(LIBSOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(LIBGIT2 REQUIRED IMPORTED_TARGET libgit2)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(LIBIDN2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

# OpenSSL, SQLite, libidn2, libsodium and libxcb are loaded on their first call
# (QmLazyLibrary.cmake): most processes are one command that needs one of them at most.
include(QmLazyLibrary)
qm_lazy_library(NAME qm_lazy_crypto IMPORTED OpenSSL::Crypto SONAME libcrypto.so.3)
qm_lazy_library(NAME qm_lazy_ssl IMPORTED OpenSSL::SSL SONAME libssl.so.3)
qm_lazy_library(NAME qm_lazy_sqlite3 IMPORTED PkgConfig::SQLITE3 SONAME libsqlite3.so.0)
qm_lazy_library(NAME qm_lazy_idn2 IMPORTED PkgConfig::LIBIDN2 SONAME libidn2.so.0)
qm_lazy_library(NAME qm_lazy_sodium IMPORTED PkgConfig::SODIUM SONAME libsodium.so.23)
qm_lazy_library(NAME qm_lazy_xcb IMPORTED PkgConfig::XCB SONAME libxcb.so.1)

# libgit2 is linked in from its static archive. Its shared library brings fourteen more (Kerberos,
# libssh2 with OpenSSL behind it, mbedTLS, http_parser...), and loading and relocating them cost
# each process that reads a repository some 4 ms, more than a small status takes. This program never
# has libgit2 open a connection (the git executable fetches, pushes and clones), so of its network
# libraries only the small static ones are linked (mbedTLS, which also hashes, and http_parser); its
# SSH, Kerberos and TLS calls reach stand-ins that fail (src/git/absent_transports.c).
find_library(QM_LIBGIT2_ARCHIVE NAMES libgit2.a REQUIRED)
find_library(QM_MBEDTLS_ARCHIVE NAMES libmbedtls.a REQUIRED)
find_library(QM_MBEDX509_ARCHIVE NAMES libmbedx509.a REQUIRED)
find_library(QM_MBEDCRYPTO_ARCHIVE NAMES libmbedcrypto.a REQUIRED)
find_library(QM_HTTP_PARSER_ARCHIVE NAMES libhttp_parser.a REQUIRED)
# Imported archives, so that the link puts what each calls after it (a shared library named only
# earlier on the line would be dropped as not needed there).
# Its calls of open() are renamed to an open that never waits on a FIFO a repository planted
# (src/git/library_open.c): a copy of the archive with the symbol renamed is what is linked. A
# libgit2 built with large-file offsets calls open64, a fortified one __open_2 or __open64_2: the
# same open with the same arguments, each renamed to a fence entry point of its own. Any other entry point that opens a file
# (openat, fopen, creat...) has no fence, and the build stops when the archive calls one; the copy
# is put in place only once it is checked, so a failed check fails every build after it too.
set(QM_LIBGIT2_FENCED ${CMAKE_BINARY_DIR}/lib/libgit2-fenced.a)
add_custom_command(OUTPUT ${QM_LIBGIT2_FENCED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
  COMMAND ${CMAKE_OBJCOPY} --redefine-sym open=qm_git_library_open --redefine-sym open64=qm_git_library_open64
    --redefine-sym __open_2=qm_git_library_open_2 --redefine-sym __open64_2=qm_git_library_open64_2
    ${QM_LIBGIT2_ARCHIVE} ${QM_LIBGIT2_FENCED}.unchecked
  COMMAND ${CMAKE_COMMAND} -DARCHIVE=${QM_LIBGIT2_FENCED}.unchecked -DNM=${CMAKE_NM}
    -P ${CMAKE_SOURCE_DIR}/cmake/check_fenced_archive.cmake
  COMMAND ${CMAKE_COMMAND} -E rename ${QM_LIBGIT2_FENCED}.unchecked ${QM_LIBGIT2_FENCED}
  DEPENDS ${QM_LIBGIT2_ARCHIVE} ${CMAKE_SOURCE_DIR}/cmake/check_fenced_archive.cmake
  COMMENT "libgit2's archive with its opens fenced")
add_custom_target(qm_libgit2_fenced DEPENDS ${QM_LIBGIT2_FENCED})
add_library(qm_libgit2_archive STATIC IMPORTED)
add_dependencies(qm_libgit2_archive qm_libgit2_fenced)
set_target_properties(qm_libgit2_archive PROPERTIES IMPORTED_LOCATION ${QM_LIBGIT2_FENCED}
  INTERFACE_LINK_LIBRARIES "qm_absent_transports;qm_git_library_open;${QM_MBEDTLS_ARCHIVE};${QM_MBEDX509_ARCHIVE};${QM_MBEDCRYPTO_ARCHIVE};${QM_HTTP_PARSER_ARCHIVE};PkgConfig::PCRE2;ZLIB::ZLIB;Threads::Threads")
add_library(qm_libgit2 INTERFACE)
target_include_directories(qm_libgit2 INTERFACE ${LIBGIT2_INCLUDE_DIRS})
target_link_libraries(qm_libgit2 INTERFACE qm_libgit2_archive)
# libgit2 sets up its TLS stream when it starts, which the stand-ins skip.
target_link_options(qm_libgit2 INTERFACE LINKER:--wrap=git_mbedtls_stream_global_init LINKER:--wrap=git_mbedtls_stream_new
  LINKER:--wrap=git_mbedtls_stream_wrap LINKER:--wrap=git_mbedtls__set_cert_location)

# Standalone Asio is header-only.
add_library(qm_asio INTERFACE)
target_compile_definitions(qm_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(qm_asio INTERFACE Threads::Threads)

# cpp-httplib as Debian builds it (a shared library with TLS, zlib and Brotli): the loopback
# bridge and the tests' fake servers use it.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(qm_httplib INTERFACE)
target_link_libraries(qm_httplib INTERFACE PkgConfig::HTTPLIB qm_lazy_ssl qm_lazy_crypto Threads::Threads)

# What every module and test sees, so that all of them can share one precompiled header.
# -pthread for everyone: the GTK, GIO and X11 packages add it (it defines _REENTRANT), and a
# header precompiled without it is refused by every file compiled with it.
add_library(qm_common INTERFACE)
target_link_libraries(qm_common INTERFACE fmt::fmt spdlog::spdlog nlohmann_json::nlohmann_json qm_asio)
target_compile_options(qm_common INTERFACE -pthread)
# Every process pays at start for each symbol the loader has to look up. Our own code is linked
# into each program and called from nowhere else, so none of it is exported (an exported inline
# function or template is looked up at start by every place that refers to it), and what a
# library of ours would export binds to its own definitions.
target_compile_options(qm_common INTERFACE -fvisibility=hidden -fvisibility-inlines-hidden)
target_link_options(qm_common INTERFACE LINKER:-Bsymbolic-functions)
# Each vtable, type description and table of pointers in a position-independent program is a
# relocation the loader applies at every start: some sixty thousand. Packed, their list takes a
# few kilobytes instead of one and a half megabytes the loader has to read page by page.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" QM_HAVE_PACKED_RELOCS)
if(QM_HAVE_PACKED_RELOCS)
  target_link_options(qm_common INTERFACE LINKER:-z,pack-relative-relocs)
endif()
