# expat for the Windows build, from the upstream tarball of Debian 12's source package (expat 2.5.0, the
# version libexpat1-dev is on Linux, MIT), fetched and checked by cmake/DebianSources.cmake. Built as
# Debian builds it: namespaces and DTD support, 1,024 bytes of context; the amplification limits of 2.4
# and later are on by default.
set(PRESSBY_EXPAT_TARBALL expat_2.5.0.orig.tar.gz)
set(PRESSBY_EXPAT_SHA256 ab00ee05c7067fd10a35c5d2a4922ebba746ddd50ff83b79c828da17bbdf1757)

pressby_debian_orig_sources(PACKAGE expat TARBALL ${PRESSBY_EXPAT_TARBALL} SHA256 ${PRESSBY_EXPAT_SHA256}
                            WHAT "expat's sources" PATTERNS libexpat-R_2_5_0/expat/lib libexpat-R_2_5_0/expat/COPYING
                            DIR expat_dir)
set(expat_root ${expat_dir}/libexpat-R_2_5_0/expat)

# The configuration header expat's own CMake build would write for a little-endian Windows target.
set(expat_config_dir ${CMAKE_BINARY_DIR}/_deps/expat_config)
file(MAKE_DIRECTORY ${expat_config_dir})
file(WRITE ${expat_config_dir}/expat_config.h.new [=[
#ifndef EXPAT_CONFIG_H
#define EXPAT_CONFIG_H 1
#define BYTEORDER 1234
#define HAVE_FCNTL_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_MEMORY_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define STDC_HEADERS 1
#define PACKAGE "expat"
#define PACKAGE_NAME "expat"
#define PACKAGE_VERSION "2.5.0"
#define XML_CONTEXT_BYTES 1024
#define XML_DTD 1
#define XML_NS 1
#endif
]=])
# Rewritten only when it changed, so that the sources are not compiled again on every configure.
file(COPY_FILE ${expat_config_dir}/expat_config.h.new ${expat_config_dir}/expat_config.h ONLY_IF_DIFFERENT)

add_library(expat STATIC ${expat_root}/lib/xmlparse.c ${expat_root}/lib/xmlrole.c ${expat_root}/lib/xmltok.c)
target_include_directories(expat SYSTEM PUBLIC ${expat_root}/lib)
target_include_directories(expat PRIVATE ${expat_config_dir})
# A static library: its users must not look for it in a DLL.
target_compile_definitions(expat PUBLIC XML_STATIC)
set_target_properties(expat PROPERTIES C_STANDARD 99)
target_compile_options(expat PRIVATE -O2)
add_library(pressby::expat ALIAS expat)

# MIT: the licence goes into the Windows package beside the program.
set(PRESSBY_EXPAT_LICENSE ${expat_root}/COPYING)
