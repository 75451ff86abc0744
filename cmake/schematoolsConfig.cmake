# find_package(schematools CONFIG): the imported programs schematools::SCHEMAC,
# schematools::CATVIEW, schematools::DBDTOOL and schematools::DDLTOOL, and the functions
# schematools_compile and schematools_doc.
include("${CMAKE_CURRENT_LIST_DIR}/schematoolsTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/SchematoolsCompile.cmake")
