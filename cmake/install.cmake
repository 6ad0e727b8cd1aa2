# What `cmake --install` puts where.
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
