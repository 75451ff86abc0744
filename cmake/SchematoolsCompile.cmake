# schematools_compile: compiles data definition sources with SCHEMAC while a project builds.
# Shared by the installed CMake package and by a build that adds this project with
# add_subdirectory or FetchContent; either way SCHEMAC is the target schematools::SCHEMAC.
#
#   schematools_compile(<target> <source>... [OUTPUT_DIRECTORY <dir>])
#
# Each source NAME.ddl (any extension, or none) becomes NAME.dbd and NAME.h in <dir>
# (default: the current binary directory; a relative <dir> is taken from there). They are
# made again whenever the source or SCHEMAC changes. <dir> joins the target's include
# directories (PUBLIC, INTERFACE for an interface library, and only inside this build tree),
# and the target is built after its outputs. A source with errors fails the build, which
# shows SCHEMAC's numbered diagnostics. Several targets may compile the same source into the
# same folder from one directory; two sources of one name may not share a folder.
include_guard(GLOBAL)
if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "schematools_compile needs CMake 3.20 or newer")
endif()

function(schematools_compile target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIRECTORY" "")
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "schematools_compile: \"${target}\" is not a target")
  endif()
  if(NOT arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "schematools_compile(${target}): no source given")
  endif()
  if(NOT TARGET schematools::SCHEMAC)
    message(FATAL_ERROR "schematools_compile: the target schematools::SCHEMAC is missing")
  endif()

  set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  if(DEFINED arg_OUTPUT_DIRECTORY)
    cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIRECTORY BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
               NORMALIZE OUTPUT_VARIABLE dir)
  endif()
  file(MAKE_DIRECTORY "${dir}")

  set(outputs "")
  foreach(source IN LISTS arg_UNPARSED_ARGUMENTS)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    cmake_path(GET source STEM LAST_ONLY name)
    # One rule per output. A second call for the same source from the same directory reuses
    # it (custom targets see only the rules of their own directory); for any other source
    # CMake would keep the first rule and silently drop the second, so that is an error.
    set(origin "${source} (from ${CMAKE_CURRENT_SOURCE_DIR})")
    get_property(made GLOBAL PROPERTY "schematools_compile:${dir}/${name}.h")
    if(made STREQUAL origin)
      list(APPEND outputs "${dir}/${name}.dbd" "${dir}/${name}.h")
      continue()
    elseif(made)
      message(FATAL_ERROR "schematools_compile(${target}): ${dir}/${name}.h is already made "
                          "from ${made}; give ${source} another OUTPUT_DIRECTORY")
    endif()
    set_property(GLOBAL PROPERTY "schematools_compile:${dir}/${name}.h" "${origin}")
    # SCHEMAC writes its outputs beside the source it reads, so it reads a copy in the output
    # folder; naming the copy NAME.ddl gives every source, whatever its extension, the
    # outputs NAME.dbd and NAME.h.
    add_custom_command(
      OUTPUT "${dir}/${name}.dbd" "${dir}/${name}.h"
      BYPRODUCTS "${dir}/${name}.ddl"
      COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${source}" "${dir}/${name}.ddl"
      COMMAND schematools::SCHEMAC "${name}.ddl"
      WORKING_DIRECTORY "${dir}"
      DEPENDS "${source}" schematools::SCHEMAC
      COMMENT "Compiling the data definition ${name}"
      VERBATIM)
    list(APPEND outputs "${dir}/${name}.dbd" "${dir}/${name}.h")
  endforeach()

  # A custom target carries the outputs because the target may live in another directory,
  # where the rules of this one's custom commands are not seen.
  string(MD5 key "${dir};${arg_UNPARSED_ARGUMENTS}")
  string(SUBSTRING "${key}" 0 8 key)
  set(generator "${target}_schematools_${key}")
  add_custom_target("${generator}" DEPENDS ${outputs})
  add_dependencies("${target}" "${generator}")

  get_target_property(type "${target}" TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  target_include_directories("${target}" ${scope} "$<BUILD_INTERFACE:${dir}>")
endfunction()
