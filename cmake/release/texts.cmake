# Texts for the packages: the man page as Debian keeps it, Debian's changelog,
# and for each archive its README.
add_custom_command(OUTPUT rompatch.1.gz
                   COMMAND gzip -9 --no-name --stdout rompatch.1 > rompatch.1.gz
                   DEPENDS ${PROJECT_BINARY_DIR}/rompatch.1
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
rompatch_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md "${ROMPATCH_MAINTAINER}" ${texts}/deb/changelog)
add_custom_command(OUTPUT ${texts}/deb/changelog.gz
                   COMMAND gzip -9 --no-name --stdout changelog > changelog.gz
                   DEPENDS ${texts}/deb/changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                   WORKING_DIRECTORY ${texts}/deb)
add_custom_target(rompatch_deb_texts ALL DEPENDS rompatch.1.gz ${texts}/deb/changelog.gz)
# The lines that put ~/.local/bin on the PATH, which the Linux and npm
# READMEs both give.
file(READ ${PROJECT_SOURCE_DIR}/doc/local-bin-on-path.sh ROMPATCH_LOCAL_BIN_ON_PATH)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/local-bin-on-path.sh)
configure_file(doc/README-web.md.in ${texts}/web/README.md @ONLY)
configure_file(doc/README-node.md.in ${texts}/node/README.md @ONLY)
configure_file(cmake/release/node/package.json.in ${texts}/node/package.json @ONLY)

# The Windows texts in CR LF, under the names that Windows opens with Notepad.
# A setting's lines are written as they are, so the output lines end in CR LF
# already (the text form of them is the Windows README's alone).
string(REPLACE "\n" "\r\n" ROMPATCH_OUTPUT_LINES_TEXT "${ROMPATCH_OUTPUT_LINES_TEXT}")
foreach(text IN ITEMS "doc/README-windows.txt.in|README.txt" "LICENSE|LICENSE.txt" "CHANGELOG.md|CHANGELOG.txt"
                      "${texts}/windows-notice.txt|THIRD-PARTY-NOTICES.txt" "doc/run-rompatch.cmd.in|run-rompatch.cmd")
  string(REPLACE "|" ";" text "${text}")
  list(GET text 0 from)
  list(GET text 1 name)
  configure_file(${from} ${texts}/windows/${name} @ONLY NEWLINE_STYLE CRLF)
endforeach()
