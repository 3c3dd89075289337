# Shared compile settings for the project's own targets.

if(KIVO_SANITIZE)
  add_compile_options(-fsanitize=${KIVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KIVO_SANITIZE})
  if(KIVO_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # asio's fences in its executors; TSan models them conservatively.
    add_compile_options(-Wno-tsan)
  endif()
endif()

# Warnings as errors on our own code only; Qt, asio and the JSON library come
# in as system headers.
function(kivo_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(KIVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KIVO_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch each source is an included file, and GCC then flags a type
    # of the file's anonymous namespace used as a base (a gtest fixture), as
    # it would in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
