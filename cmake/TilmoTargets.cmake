# SPDX-License-Identifier: GPL-2.0-or-later
# What every target of ours is built with, as targets to link rather than options for the whole
# tree: code that is not ours (a fetched library, a test framework built alongside) keeps its own
# flags.
#
#   tilmo_warnings    the warning flags; errors only where TILMO_WERROR asks for it
#   tilmo_sanitizers  AddressSanitizer and UndefinedBehaviorSanitizer (TILMO_SANITIZE), or those
#                     and the fuzzer's coverage hooks (TILMO_FUZZ)
#
# tilmo_layer(TARGET FOLDER) gives a library both, and an include root that holds its own folder
# alone: "#include "channel/io_object.h"" resolves only for code that links the channel library,
# so that an include across the layers fails to compile, not only the layering test.

add_library(tilmo_warnings INTERFACE)
# MSVC comes first: clang-cl takes its options and would read -Wall as "every warning".
if(MSVC)
  target_compile_options(tilmo_warnings INTERFACE /W4 /permissive-)
  if(TILMO_WERROR)
    target_compile_options(tilmo_warnings INTERFACE /WX)
  endif()
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tilmo_warnings INTERFACE -Wall -Wextra -Wpedantic)
  if(TILMO_WERROR)
    # GCC 12 at -O3 reports std::string copies inlined from libstdc++ as overlapping (a known
    # false positive); the warning stays visible without failing the build.
    target_compile_options(tilmo_warnings INTERFACE -Werror -Wno-error=restrict)
  endif()
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(tilmo_warnings INTERFACE -Wall -Wextra -Wpedantic)
  if(TILMO_WERROR)
    target_compile_options(tilmo_warnings INTERFACE -Werror)
  endif()
endif()

add_library(tilmo_sanitizers INTERFACE)
if(TILMO_FUZZ)
  # Every library carries the fuzzer's coverage hooks; only the targets link its driver.
  target_compile_options(tilmo_sanitizers INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                    -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(tilmo_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(TILMO_SANITIZE)
  target_compile_options(tilmo_sanitizers INTERFACE -fsanitize=address,undefined
                                                    -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(tilmo_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

# The folder's include root: a directory in the build tree whose only entry is a link to the
# folder. Where the system cannot make links, the source root stands in (the layering test still
# holds the line there).
function(tilmo_layer target folder)
  string(REPLACE "/" "_" root_name "${folder}")
  set(root ${CMAKE_BINARY_DIR}/include_roots/${root_name})
  get_filename_component(parent "${folder}" DIRECTORY)
  set(link ${root}/${folder})
  if(NOT EXISTS ${link})
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} RESULT failed SYMBOLIC)
    if(failed)
      set(root ${PROJECT_SOURCE_DIR})
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC tilmo_warnings tilmo_sanitizers)
endfunction()
