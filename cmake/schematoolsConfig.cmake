# find_package(schematools CONFIG): the imported programs schematools::SCHEMAC,
# schematools::CATVIEW, schematools::DBDTOOL and schematools::DDLTOOL, and the function
# schematools_compile.
include("${CMAKE_CURRENT_LIST_DIR}/schematoolsTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/SchematoolsCompile.cmake")
