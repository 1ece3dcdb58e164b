# Where `cmake --install` puts the program, its reference documents, icons and desktop entry.
#
# The menu's document entries look for FILES/ under the process's current folder, so the
# documents are installed together and the program is started from their parent folder: by the
# desktop entry's Path= on Linux, from its own folder (the shortcut's start folder) on Windows.

include(GNUInstallDirs)

if(WIN32)
  # The program, FILES/ and the Qt libraries side by side, as a Windows program is shipped.
  install(TARGETS altavan altavan-lab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/FILES DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Copies the Qt libraries and plugins the program needs (windeployqt underneath); Qt 6.5
  # renamed the argument that receives the script's name.
  if(Qt6_VERSION VERSION_LESS 6.5)
    qt_generate_deploy_app_script(TARGET altavan FILENAME_VARIABLE altavan_deploy_script)
  else()
    qt_generate_deploy_app_script(TARGET altavan OUTPUT_SCRIPT altavan_deploy_script)
  endif()
  install(SCRIPT ${altavan_deploy_script})
  return()
endif()

install(TARGETS altavan altavan-lab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/FILES DESTINATION ${CMAKE_INSTALL_DATADIR}/altavan)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The desktop entry names the documents' folder by its absolute path, which is known only at
# install time: cpack installs under /usr whatever prefix the build was configured with, and
# `cmake --install --prefix` may choose yet another.
install(CODE "
  set(altavan_datadir \"${CMAKE_INSTALL_DATADIR}\")
  if(NOT IS_ABSOLUTE \"\${altavan_datadir}\")
    set(altavan_datadir \"\${CMAKE_INSTALL_PREFIX}/\${altavan_datadir}\")
  endif()
  get_filename_component(ALTAVAN_DOCUMENTS_PARENT \"\${altavan_datadir}/altavan\" ABSOLUTE)
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/altavan.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/altavan.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${altavan_datadir}/applications\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/packaging/altavan.desktop\")
")
