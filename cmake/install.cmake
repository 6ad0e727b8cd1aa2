# What `cmake --install` puts where, and the Debian package made from it
# with `cpack -G DEB`.
include(GNUInstallDirs)

# The tools, each with its man page; the viewer's tools only where they are built.
foreach(tool tarnex tx3check tx3info tx3view)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/man/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/tarnex-batch DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/tarnex-batch.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# One completion file serves both commands; bash-completion loads it by name.
foreach(command tarnex tarnex-batch)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/tarnex.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${command})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(TARNEX_MAINTAINER "The tarnex developers <tarnex@localhost>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "tarnex reads a drawing in the ASCII form of DXF and writes TX3 part files,
the text import format of the VELM 3D drawing system: the entities become
the part DATABASE, every block a part of its own. tx3check checks TX3
files; tarnex-batch converts folders of drawings in parallel.")
set(CPACK_PACKAGE_CONTACT "${TARNEX_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
