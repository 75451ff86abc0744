# What `cmake --install` puts in place and what CPack packs: the four programs, their manual
# pages (compressed when gzip is at hand, as Debian requires), the editor files, the README,
# the licence and the Debian copyright and changelog files, and the CMake package with the
# imported programs and schematools_compile; libdbd, its headers, dbd.pc, its manual page and
# its CMake targets. The .deb's programs link the shared C++ runtime even where the build's
# own do not (DebianPrograms.cmake.in). Included by the top-level CMakeLists.txt.
#
# Everything belongs to one of three components, which the Debian packages follow: programs
# (package schematools), library (libdbd1: the shared library alone) and development
# (libdbd-dev: the static library, the headers, dbd.pc, the CMake targets and dbd(3)).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)

install(TARGETS SCHEMAC CATVIEW DBDTOOL DDLTOOL
  EXPORT schematoolsTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, by section; libdbd's (section 3) go with its development files.
set(schematools_manuals man/SCHEMAC.1 man/CATVIEW.1 man/DBDTOOL.1 man/DDLTOOL.1 man/ddl.5
  man/dbd.5 man/dbd.3)
find_program(SCHEMATOOLS_GZIP gzip)
mark_as_advanced(SCHEMATOOLS_GZIP)
set(compressed "")
foreach(manual IN LISTS schematools_manuals)
  cmake_path(GET manual FILENAME page)
  cmake_path(GET manual EXTENSION LAST_ONLY section)
  string(SUBSTRING "${section}" 1 -1 section)
  set(component programs)
  if(section STREQUAL "3")
    set(component development)
  endif()
  if(SCHEMATOOLS_GZIP)
    # -n keeps the name and time out of the gzip header, so the bytes depend on the page alone.
    set(packed "${PROJECT_BINARY_DIR}/man/${page}.gz")
    add_custom_command(
      OUTPUT "${packed}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/${manual}" "man/${page}"
      COMMAND "${SCHEMATOOLS_GZIP}" -9nf "man/${page}"
      WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
      DEPENDS "${PROJECT_SOURCE_DIR}/${manual}"
      VERBATIM)
    list(APPEND compressed "${packed}")
    install(FILES "${packed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}"
      COMPONENT ${component})
  else()
    install(FILES "${manual}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}"
      COMPONENT ${component})
  endif()
endforeach()
# The changelog's newest entry names the version being built, so a release cannot be packaged
# with the notes of another; Debian wants it compressed like the manuals.
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/changelog" changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^schematools \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${changelog_head}\", "
                      "not with an entry for version ${PROJECT_VERSION}")
endif()
set(changelog "${PROJECT_SOURCE_DIR}/packaging/changelog")
if(SCHEMATOOLS_GZIP)
  set(changelog "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
  add_custom_command(
    OUTPUT "${changelog}"
    COMMAND "${CMAKE_COMMAND}" -E copy
            "${PROJECT_SOURCE_DIR}/packaging/changelog" packaging/changelog
    COMMAND "${SCHEMATOOLS_GZIP}" -9nf packaging/changelog
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog"
    VERBATIM)
  list(APPEND compressed "${changelog}")
endif()
install(FILES README.md LICENSE packaging/copyright "${changelog}"
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Each Debian package has its own copyright and changelog.
install(FILES packaging/copyright "${changelog}"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libdbd1 COMPONENT library)
install(FILES packaging/copyright "${changelog}"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libdbd-dev COMPONENT development)
install(FILES docs/library.svg DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# Editor support: the syntax file and file type detection for Vim (and Neovim, which looks
# in its own folder), Neovim's language server set-up, and the Emacs major mode that registers the language server with eglot.
foreach(vim_folder vim/vimfiles nvim/site)
  install(FILES editors/vim/syntax/ddl.vim
    DESTINATION ${CMAKE_INSTALL_DATADIR}/${vim_folder}/syntax)
  install(FILES editors/vim/ftdetect/ddl.vim
    DESTINATION ${CMAKE_INSTALL_DATADIR}/${vim_folder}/ftdetect)
endforeach()
# Neovim's own: the file type plugin that starts the language server, and its module.
install(FILES editors/nvim/ftplugin/ddl.lua
  DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site/ftplugin)
install(FILES editors/nvim/lua/ddltool.lua DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site/lua)
install(FILES editors/emacs/ddl-mode.el DESTINATION ${CMAKE_INSTALL_DATADIR}/emacs/site-lisp)
if(compressed)
  add_custom_target(schematools_compressed ALL DEPENDS ${compressed})
endif()

# libdbd: libdbd.so.MAJOR for programs that use it; the link name, the static library, the
# headers and dbd.pc for those who build them.
install(TARGETS dbd_shared EXPORT schematoolsDbdTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(TARGETS dbd_static EXPORT schematoolsDbdTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES libdbd/include/dbd.h libdbd/include/dbd.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# dbd.pc finds the prefix from its own place (pkg-config's pcfiledir).
file(RELATIVE_PATH SCHEMATOOLS_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(libdbd/dbd.pc.in "${PROJECT_BINARY_DIR}/dbd.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/dbd.pc"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The CMake package. The programs are arch-dependent, so it lives under the library folder.
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/schematools)
# libdbd's targets, schematools::dbd and schematools::dbd_static, in a file of their own that
# the package reads where the development files are installed.
install(EXPORT schematoolsDbdTargets
  NAMESPACE schematools::
  DESTINATION ${config_dir}
  COMPONENT development)
install(EXPORT schematoolsTargets
  NAMESPACE schematools::
  DESTINATION ${config_dir})
# The package holds libdbd, which is built for one pointer size: a consumer built for another
# (a 32-bit build against a 64-bit install) is told the package does not suit it rather than
# linking a library it cannot load. A new major version may change the language, hence
# SameMajorVersion.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/schematoolsConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  cmake/schematoolsConfig.cmake
  cmake/SchematoolsCompile.cmake
  "${PROJECT_BINARY_DIR}/schematoolsConfigVersion.cmake"
  DESTINATION ${config_dir})

# Packages: .debs named PACKAGE_VERSION_ARCH.deb (schematools, libdbd1, libdbd-dev) and one
# .tar.gz with everything.
set(CPACK_PACKAGE_NAME schematools)
set(CPACK_PACKAGE_VENDOR "The schematools authors")
set(CPACK_PACKAGE_CONTACT "Schematools maintainers <maintainers@schematools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "schema compiler, lister and inspector for record databases")
# Lines of the extended description stay below 80 characters, as Debian asks.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "SCHEMAC compiles a data definition source, which describes records, their"
  "fields and the owner-member connections between them, into a binary"
  "database definition file and a C header, with numbered diagnostics."
  "CATVIEW lists a definition file; DBDTOOL checks, explains, draws and"
  "compares definition files; DDLTOOL is a language server for editors."
  "A CMake package lets other projects compile their schemas while they"
  "build.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR TGZ)
find_program(SCHEMATOOLS_DPKG_DEB dpkg-deb)
mark_as_advanced(SCHEMATOOLS_DPKG_DEB)
if(SCHEMATOOLS_DPKG_DEB)
  list(APPEND CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Three packages from the three components: the programs, the shared library, and the
# library's development files, which need the very same library.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs library development)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME schematools)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libdbd1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libdbd-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libdbd1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
string(JOIN "\n" CPACK_COMPONENT_LIBRARY_DESCRIPTION
  "library that reads database definition files"
  "libdbd reads the definition files that SCHEMAC compiles: records, fields,"
  "owners, members and connection keys. A file is checked once when it is"
  "opened, by the same rules as DBDTOOL check, and every accessor after that"
  "is total. This package holds the shared library.")
string(JOIN "\n" CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "library that reads database definition files (development files)"
  "libdbd reads the definition files that SCHEMAC compiles: records, fields,"
  "owners, members and connection keys. This package holds the C header, the"
  "header-only C++ layer, the static library, dbd.pc for pkg-config, the CMake"
  "targets and the manual page dbd(3).")
# The shared library's package says which version of it each symbol needs (symbols) and
# runs ldconfig (shlibs and triggers are generated).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
configure_file(packaging/libdbd1.symbols "${PROJECT_BINARY_DIR}/packaging/symbols" COPYONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/packaging/symbols")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# ldconfig runs from a trigger, not from maintainer scripts (see the script).
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebianLibraryControl.cmake")
# What lintian reports of the library's packages that is known and explained (the runtime
# library, which now links only the format's reader, has nothing to explain).
install(FILES packaging/libdbd-dev.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME libdbd-dev COMPONENT development)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies are read from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A release build carries the C++ runtime inside its programs, which suits the archive; the
# Debian package gets programs linked against the shared runtime, built at packing time.
if(SCHEMATOOLS_STATIC_CXX_RUNTIME AND SCHEMATOOLS_DPKG_DEB)
  set(SCHEMATOOLS_DEB_BUILD "${PROJECT_BINARY_DIR}/deb-programs")
  # Its programs are hardened as the distribution builds its own: checked string and memory
  # functions (which need an optimised build), a guarded stack, probes against stack clashes,
  # control-flow protection where the target has it, and relocations read-only from the
  # start. The build's own flags come first, so a packager's are kept.
  include(CheckCXXCompilerFlag)
  set(hardening "-fstack-protector-strong")
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "SCHEMATOOLS_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      string(APPEND hardening " ${flag}")
    endif()
  endforeach()
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    string(APPEND hardening " -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
  endif()
  string(STRIP "${CMAKE_C_FLAGS} ${hardening}" SCHEMATOOLS_DEB_C_FLAGS)
  string(STRIP "${CMAKE_CXX_FLAGS} ${hardening}" SCHEMATOOLS_DEB_CXX_FLAGS)
  string(STRIP "${CMAKE_EXE_LINKER_FLAGS} -Wl,-z,relro,-z,now" SCHEMATOOLS_DEB_LINKER_FLAGS)
  string(STRIP "${CMAKE_SHARED_LINKER_FLAGS} -Wl,-z,relro,-z,now"
    SCHEMATOOLS_DEB_SHARED_LINKER_FLAGS)
  configure_file(cmake/DebianPrograms.cmake.in
    "${PROJECT_BINARY_DIR}/DebianPrograms.cmake" @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/DebianPrograms.cmake")
endif()
include(CPack)
