# find_package(schematools CONFIG): the imported programs schematools::SCHEMAC,
# schematools::CATVIEW, schematools::DBDTOOL and schematools::DDLTOOL, and the functions
# schematools_compile and schematools_doc; where libdbd's development files are installed,
# the library as schematools::dbd (shared) and schematools::dbd_static.
include("${CMAKE_CURRENT_LIST_DIR}/schematoolsTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/SchematoolsCompile.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/schematoolsDbdTargets.cmake" OPTIONAL)
