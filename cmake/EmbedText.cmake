# Makes a text file part of a program: writes a C++ source that defines the file's bytes as a
# std::string_view constant. Run as a build step, so that the file stays a file of its own kind
# (a stylesheet, a script) that its own checkers read, and the program still needs nothing
# beside it at run time.
#
#   cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAMESPACE=ns -DNAME=kConstant -P EmbedText.cmake
#
# The bytes go into a raw string literal, whose end the file must not hold.
foreach(variable INPUT OUTPUT NAMESPACE NAME)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EmbedText.cmake needs -D${variable}=...")
  endif()
endforeach()
file(READ "${INPUT}" text)
set(delimiter "embedded")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds \")${delimiter}\"\", which would end the literal")
endif()
get_filename_component(name "${INPUT}" NAME)
# Written beside the output and copied over it only when it differs, so that an unchanged
# file recompiles nothing.
file(WRITE "${OUTPUT}.new"
  "// Generated from ${name} at build time; edit that file, not this one.\n"
  "#include <string_view>\n\nnamespace ${NAMESPACE} {\n\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n\n"
  "}  // namespace ${NAMESPACE}\n")
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")
