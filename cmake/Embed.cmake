# zavro_embed(target NAME name DIR dir [PREFIX prefix] [DEPENDS file-or-target ...])
# Compiles every file under `dir` into `target` as a table of path -> bytes (paths relative to
# `dir`, "/" separated, `prefix` put in front), with the content type chosen by extension.
# The table is reached through `#include "zavro_embed/<name>.h"`: `zavro_embed::<name>()`.
# Each text file (html, js, css, svg, json, ...) is also stored compressed with gzip and with
# Brotli at their highest levels, so the server answers from the stored forms and never
# compresses while a page waits.
# It is made again when a file in the folder changes, is added or removed, also when the folder
# is written by an earlier step of the same build (name that step in DEPENDS).
set(ZAVRO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedGen.cmake)
find_program(ZAVRO_GZIP gzip)
find_program(ZAVRO_BROTLI brotli)
if(NOT ZAVRO_GZIP OR NOT ZAVRO_BROTLI)
  message(FATAL_ERROR "zavro_embed: the pages are compressed when they are built, with the "
                      "programs gzip and brotli (Debian packages gzip and brotli, listed in "
                      "scripts/deps/webshell.txt; scripts/install-deps installs them). Missing: "
                      "${ZAVRO_GZIP} ${ZAVRO_BROTLI}")
endif()

function(zavro_embed target)
  cmake_parse_arguments(ARG "" "NAME;DIR;PREFIX" "DEPENDS" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_DIR)
    message(FATAL_ERROR "zavro_embed: NAME and DIR are required")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/zavro_embed_${ARG_NAME})
  set(cpp ${out_dir}/${ARG_NAME}.cpp)
  set(hdr ${out_dir}/zavro_embed/${ARG_NAME}.h)
  file(GLOB_RECURSE known CONFIGURE_DEPENDS ${ARG_DIR}/*)
  add_custom_command(
    OUTPUT ${cpp} ${hdr}
    COMMAND ${CMAKE_COMMAND} -DNAME=${ARG_NAME} -DDIR=${ARG_DIR} -DPREFIX=${ARG_PREFIX}
            -DOUT=${cpp} -DHEADER=${hdr} -DDEPFILE=${cpp}.d -DGZIP=${ZAVRO_GZIP}
            -DBROTLI=${ZAVRO_BROTLI} -DWORK=${out_dir}/work -P ${ZAVRO_EMBED_SCRIPT}
    DEPENDS ${known} ${ZAVRO_EMBED_SCRIPT} ${ARG_DEPENDS}
    DEPFILE ${cpp}.d
    COMMENT "Embedding ${ARG_DIR} as ${ARG_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${cpp} ${hdr})
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
