# Where `cmake --install` puts the two programs, the reference documents, icons, desktop entries,
# AppStream metadata, manual pages, copyright and changelog.
#
# The menu's document entries look for FILES/ under the process's current folder, so the
# documents are installed together and the program is started from their parent folder: by the
# desktop entry's Path= on Linux, from its own folder (the shortcut's start folder) on Windows.

include(GNUInstallDirs)

if(WIN32)
  # The program, FILES/ and the Qt libraries side by side, as a Windows program is shipped.
  install(TARGETS altavan altavan-lab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/FILES DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The GPL travels with the programs.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME LICENSE.txt)
  # Copies the Qt libraries and plugins each program needs (windeployqt underneath), so that
  # the lab program also finds Qt Charts and Qt SVG with the SVG image plugin; Qt 6.5 renamed
  # the argument that receives the script's name.
  foreach(program altavan altavan-lab)
    if(Qt6_VERSION VERSION_LESS 6.5)
      qt_generate_deploy_app_script(TARGET ${program} FILENAME_VARIABLE deploy_script)
    else()
      qt_generate_deploy_app_script(TARGET ${program} OUTPUT_SCRIPT deploy_script)
    endif()
    install(SCRIPT ${deploy_script})
  endforeach()
  # Qt's own Russian texts (the file dialog, the boxes' menus): the programs load qtbase_ru.qm
  # from Qt's translations folder, which the qt.conf that the deploy script writes into bin\
  # places at <prefix>\translations. Qt for Windows keeps them in <Qt>\translations.
  get_filename_component(altavan_qt_translations "${Qt6_DIR}/../../../translations" ABSOLUTE)
  install(FILES ${altavan_qt_translations}/qtbase_ru.qm DESTINATION translations)
  return()
endif()

install(TARGETS altavan altavan-lab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/FILES DESTINATION ${CMAKE_INSTALL_DATADIR}/altavan)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/altavan-lab.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.example.altavan.metainfo.xml
              ${PROJECT_SOURCE_DIR}/packaging/org.example.altavan_lab.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME altavan)

# The desktop entry and the manual page name the documents' folder by its absolute path, which
# is known only at install time: cpack installs under /usr whatever prefix the build was
# configured with, and `cmake --install --prefix` may choose yet another. The manual pages and
# the changelog are compressed there too, as Debian wants them (gzip -9n: no name, no time).
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(altavan_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(altavan_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
  set(altavan_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
  foreach(dir DATADIR MANDIR DOCDIR)
    if(NOT IS_ABSOLUTE \"\${altavan_\${dir}}\")
      set(altavan_\${dir} \"\${CMAKE_INSTALL_PREFIX}/\${altavan_\${dir}}\")
    endif()
  endforeach()
  get_filename_component(ALTAVAN_DOCUMENTS_PARENT \"\${altavan_DATADIR}/altavan\" ABSOLUTE)
  set(staging \"${CMAKE_BINARY_DIR}/packaging\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/altavan.desktop.in\" \"\${staging}/altavan.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${altavan_DATADIR}/applications\" TYPE FILE FILES \"\${staging}/altavan.desktop\")

  foreach(page altavan altavan-lab)
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/man/\${page}.1.in\" \"\${staging}/\${page}.1\" @ONLY)
  endforeach()
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/debian/changelog\" \"\${staging}/changelog.Debian\" COPYONLY)
  foreach(file altavan.1 altavan-lab.1 changelog.Debian)
    execute_process(COMMAND gzip -9n -c \"\${staging}/\${file}\" OUTPUT_FILE \"\${staging}/\${file}.gz\"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"gzip could not compress \${staging}/\${file}: \${status}\")
    endif()
  endforeach()
  file(INSTALL DESTINATION \"\${altavan_MANDIR}/man1\" TYPE FILE
       FILES \"\${staging}/altavan.1.gz\" \"\${staging}/altavan-lab.1.gz\")
  file(INSTALL DESTINATION \"\${altavan_DOCDIR}\" TYPE FILE FILES \"\${staging}/changelog.Debian.gz\")
")
