# schematools_compile: compiles data definition sources with SCHEMAC while a project builds;
# schematools_doc (below): the documentation site of a source, written by DDLTOOL.
# Shared by the installed CMake package and by a build that adds this project with
# add_subdirectory or FetchContent; either way SCHEMAC is the target schematools::SCHEMAC and
# DBDTOOL the target schematools::DBDTOOL.
#
#   schematools_compile(<target> <source>... [OUTPUT_DIRECTORY <dir>] [PORTABLE_HEADER])
#
# Each source NAME.ddl (any extension, or none) becomes NAME.dbd and NAME.h in <dir>
# (default: the current binary directory; a relative <dir> is taken from there). With
# PORTABLE_HEADER, DBDTOOL also writes NAME_records.h there: the records with their exact
# layout for today's compilers, an alternative to NAME.h (a file includes one or the other,
# as both define the same structs). The outputs are made again whenever the source or a
# program changes. <dir> joins the target's include directories (PUBLIC, INTERFACE for an
# interface library, and only inside this build tree), and the target is built after its
# outputs. A source with errors fails the build, which shows each of SCHEMAC's numbered
# diagnostics as SOURCE:LINE:COLUMN (DDLTOOL check).
#
# Each schema is compiled by one custom target of its own, which every target that uses it
# depends on, so a schema shared by several targets, from any directory, is compiled once per
# build, also by generators that give each target its own rules (Unix Makefiles). Two
# different sources of one name may not share a folder.
#
# Run as a script (cmake -P), this file runs SCHEMAC so that the build log shows what it says
# only when it says more than its banner (a warning, an error) that DDLTOOL check has not shown
# already, and writes what DBDTOOL prints to a file, all or nothing, so that the build needs no
# shell redirection.
include_guard(GLOBAL)

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED SCHEMATOOLS_SCHEMAC)
  # -DSCHEMATOOLS_SCHEMAC=program -DSCHEMATOOLS_SOURCE=NAME.ddl, in the source's folder;
  # -DSCHEMATOOLS_CHECKED=ON when DDLTOOL check has read the source before.
  execute_process(
    COMMAND "${SCHEMATOOLS_SCHEMAC}" "${SCHEMATOOLS_SOURCE}"
    OUTPUT_VARIABLE printed
    ERROR_VARIABLE complaints
    RESULT_VARIABLE status)
  # The banner is every line up to the first blank one.
  set(said "${printed}")
  string(FIND "${printed}" "\n\n" banner_end)
  if(banner_end GREATER_EQUAL 0)
    math(EXPR after "${banner_end} + 2")
    string(SUBSTRING "${printed}" ${after} -1 said)
  endif()
  string(STRIP "${said}${complaints}" said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "SCHEMAC ${SCHEMATOOLS_SOURCE} failed (${status})\n${said}")
  elseif(NOT said STREQUAL "" AND NOT SCHEMATOOLS_CHECKED)
    # After DDLTOOL check, which has shown each warning as SOURCE:LINE:COLUMN, SCHEMAC's
    # lines would only say it again.
    message(NOTICE "SCHEMAC ${SCHEMATOOLS_SOURCE}:\n${said}")
  endif()
  return()
endif()

if(CMAKE_SCRIPT_MODE_FILE)
  # -DSCHEMATOOLS_DBDTOOL=program -DSCHEMATOOLS_INPUT=NAME.dbd -DSCHEMATOOLS_OUTPUT=header
  set(partial "${SCHEMATOOLS_OUTPUT}.partial")
  execute_process(
    COMMAND "${SCHEMATOOLS_DBDTOOL}" header "${SCHEMATOOLS_INPUT}"
    OUTPUT_FILE "${partial}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(READ "${partial}" printed)
    file(REMOVE "${partial}")
    message(FATAL_ERROR "DBDTOOL header ${SCHEMATOOLS_INPUT} failed (${status})\n${printed}")
  endif()
  file(RENAME "${partial}" "${SCHEMATOOLS_OUTPUT}")
  return()
endif()

if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "schematools_compile needs CMake 3.20 or newer")
endif()

# The custom target that compiles one source into <dir>, made by the first call that asks for
# it; its name goes to `result`.
function(_schematools_schema_target source dir result)
  cmake_path(GET source STEM LAST_ONLY name)
  set(key "schematools_compile:${dir}/${name}")
  get_property(made GLOBAL PROPERTY "${key}:source")
  if(made STREQUAL source)
    get_property(target GLOBAL PROPERTY "${key}:target")
    set(${result} "${target}" PARENT_SCOPE)
    return()
  elseif(made)
    message(FATAL_ERROR "schematools_compile: ${dir}/${name}.h is already made from ${made}; "
                        "give ${source} another OUTPUT_DIRECTORY")
  endif()

  # SCHEMAC writes its outputs beside the source it reads, so it reads a copy in the output
  # folder; naming the copy NAME.ddl gives every source, whatever its extension, the outputs
  # NAME.dbd and NAME.h.
  # DDLTOOL checks the source first, where the package has it: a source with errors then fails
  # the build with each diagnostic as SOURCE:LINE:COLUMN, which IDEs and CI link to its line.
  set(check "")
  set(checker "")
  set(checked OFF)
  if(TARGET schematools::DDLTOOL)
    set(check COMMAND schematools::DDLTOOL check "${source}")
    set(checker schematools::DDLTOOL)
    set(checked ON)
  endif()
  add_custom_command(
    OUTPUT "${dir}/${name}.dbd" "${dir}/${name}.h"
    BYPRODUCTS "${dir}/${name}.ddl"
    ${check}
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${source}" "${dir}/${name}.ddl"
    COMMAND "${CMAKE_COMMAND}" "-DSCHEMATOOLS_SCHEMAC=$<TARGET_FILE:schematools::SCHEMAC>"
            "-DSCHEMATOOLS_SOURCE=${name}.ddl" "-DSCHEMATOOLS_CHECKED=${checked}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    WORKING_DIRECTORY "${dir}"
    DEPENDS "${source}" schematools::SCHEMAC ${checker} "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    COMMENT "Compiling the data definition ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${name}" readable)
  string(MD5 hash "${dir}/${name}")
  string(SUBSTRING "${hash}" 0 8 hash)
  set(target "schematools_${readable}_${hash}")
  add_custom_target("${target}" DEPENDS "${dir}/${name}.dbd" "${dir}/${name}.h")
  set_property(GLOBAL PROPERTY "${key}:source" "${source}")
  set_property(GLOBAL PROPERTY "${key}:target" "${target}")
  set(${result} "${target}" PARENT_SCOPE)
endfunction()

# The custom target that writes NAME_records.h from the compiled NAME.dbd, made once.
function(_schematools_portable_target schema dir name script result)
  set(key "schematools_compile:${dir}/${name}:portable")
  get_property(target GLOBAL PROPERTY "${key}")
  if(target)
    set(${result} "${target}" PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET schematools::DBDTOOL)
    message(FATAL_ERROR "schematools_compile: PORTABLE_HEADER needs the target "
                        "schematools::DBDTOOL")
  endif()
  add_custom_command(
    OUTPUT "${dir}/${name}_records.h"
    COMMAND "${CMAKE_COMMAND}" "-DSCHEMATOOLS_DBDTOOL=$<TARGET_FILE:schematools::DBDTOOL>"
            "-DSCHEMATOOLS_INPUT=${name}.dbd" "-DSCHEMATOOLS_OUTPUT=${name}_records.h"
            -P "${script}"
    WORKING_DIRECTORY "${dir}"
    DEPENDS "${dir}/${name}.dbd" schematools::DBDTOOL "${script}"
    COMMENT "Writing the portable header ${name}_records.h"
    VERBATIM)
  set(target "${schema}_records")
  add_custom_target("${target}" DEPENDS "${dir}/${name}_records.h")
  add_dependencies("${target}" "${schema}")
  set_property(GLOBAL PROPERTY "${key}" "${target}")
  set(${result} "${target}" PARENT_SCOPE)
endfunction()

function(schematools_compile target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PORTABLE_HEADER" "OUTPUT_DIRECTORY" "")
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

  foreach(source IN LISTS arg_UNPARSED_ARGUMENTS)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    _schematools_schema_target("${source}" "${dir}" schema)
    add_dependencies("${target}" "${schema}")
    if(arg_PORTABLE_HEADER)
      cmake_path(GET source STEM LAST_ONLY name)
      # This very file, run as a script, writes the header.
      _schematools_portable_target("${schema}" "${dir}" "${name}"
                                   "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" portable)
      add_dependencies("${target}" "${portable}")
    endif()
  endforeach()

  get_target_property(type "${target}" TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  target_include_directories("${target}" ${scope} "$<BUILD_INTERFACE:${dir}>")
endfunction()

# schematools_doc: the browsable documentation site of a data definition source, written by
# DDLTOOL doc while a project builds.
#
#   schematools_doc(<target> <source> OUTPUT_DIRECTORY <dir>)
#
# The site goes into <dir> (a relative <dir> is taken from the current binary directory) and
# is made again whenever the source or DDLTOOL changes. A new <target> is a custom target that
# the default build makes; an existing one is built after the site. A source with errors fails
# the build with its diagnostics.
function(schematools_doc target source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "OUTPUT_DIRECTORY" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "schematools_doc(${target}): one source only")
  endif()
  if(NOT arg_OUTPUT_DIRECTORY)
    message(FATAL_ERROR "schematools_doc(${target}): OUTPUT_DIRECTORY is required")
  endif()
  if(NOT TARGET schematools::DDLTOOL)
    message(FATAL_ERROR "schematools_doc: the target schematools::DDLTOOL is missing")
  endif()
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT_DIRECTORY BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
             NORMALIZE OUTPUT_VARIABLE dir)
  # The folder is replaced as a whole, so its index page stands for all of it.
  add_custom_command(
    OUTPUT "${dir}/index.html"
    COMMAND schematools::DDLTOOL doc "${source}" -o "${dir}"
    DEPENDS "${source}" schematools::DDLTOOL
    COMMENT "Writing the documentation site of ${source}"
    VERBATIM)
  if(TARGET "${target}")
    string(MD5 key "${dir}")
    string(SUBSTRING "${key}" 0 8 key)
    add_custom_target("${target}_schematools_doc_${key}" DEPENDS "${dir}/index.html")
    add_dependencies("${target}" "${target}_schematools_doc_${key}")
  else()
    add_custom_target("${target}" ALL DEPENDS "${dir}/index.html")
  endif()
endfunction()
