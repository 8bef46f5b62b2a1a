# wave installed as any program is: `cmake --install` into the conventional
# folders (GNUInstallDirs), and a Debian package of the same files through
# CPack (`cpack -G DEB` in the build folder; scripts/release makes one).
#
#   bin/                                   wave, wave-export, wave-import, wave-play
#   share/wave/songs/                      the example songs
#   share/doc/wave/                        README.md, copyright (the licence), changelog.gz
#   share/doc/wave/docs/                   the pages the README links to, midi.md among them, and their pictures
#   share/man/man1/                        wave.1.gz, wave-export.1.gz, wave-import.1.gz, wave-play.1.gz
#   share/bash-completion/completions/     wave-export, wave-import, wave-play
#
# Everything that carries a date takes it from SOURCE_DATE_EPOCH: the one
# given, or the time of the last commit. With the same sources, two builds
# give a package of the same bytes.

include(GNUInstallDirs)

set(WAVE_PACKAGE_MAINTAINER "wave developers <wave@example.org>" CACHE STRING
    "Name and address of the Debian package's maintainer")

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(WAVE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE WAVE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_result ERROR_QUIET)
  # Sources without their history (an unpacked archive): the time of the
  # top CMakeLists.txt, which the archive keeps.
  if(NOT git_result EQUAL 0 OR NOT WAVE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    file(TIMESTAMP "${PROJECT_SOURCE_DIR}/CMakeLists.txt" WAVE_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()
if(NOT WAVE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '${WAVE_SOURCE_DATE_EPOCH}'")
endif()
# string(TIMESTAMP) reads SOURCE_DATE_EPOCH from the environment.
set(ENV{SOURCE_DATE_EPOCH} "${WAVE_SOURCE_DATE_EPOCH}")
string(TIMESTAMP WAVE_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP WAVE_RELEASE_YEAR "%Y" UTC)

set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)

# The manual pages: roff for `man -l` in man/ of the build folder, for the
# prefix it is configured with; installed pages are made again for the
# prefix they go to.
find_program(WAVE_SCDOC scdoc REQUIRED)
set(man_pages wave.1 wave-export.1 wave-import.1 wave-play.1)
set(man_page_arguments
  -DSCDOC=${WAVE_SCDOC} -DVERSION=${PROJECT_VERSION} -DDATADIR=${CMAKE_INSTALL_DATADIR}
  -DDOCDIR=${CMAKE_INSTALL_DOCDIR} -DSOURCE_DATE_EPOCH=${WAVE_SOURCE_DATE_EPOCH})
set(built_pages)
foreach(page IN LISTS man_pages)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.scd)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}
    COMMAND ${CMAKE_COMMAND} ${man_page_arguments} -DPREFIX=${CMAKE_INSTALL_PREFIX}
            -DSOURCE=${source} -DOUTPUT=${CMAKE_BINARY_DIR}/man/${page} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    VERBATIM)
  list(APPEND built_pages ${CMAKE_BINARY_DIR}/man/${page})
endforeach()
add_custom_target(man-pages ALL DEPENDS ${built_pages})

# The licence in Debian's copyright format, and a changelog of this version.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^.*(Permission is hereby granted)" "\\1" license "${license}")
string(STRIP "${license}" license)
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(WAVE_LICENSE_TEXT " ${license}")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright_line REGEX "^Copyright")
string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" WAVE_COPYRIGHT "${copyright_line}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-copyright.in ${packaging_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-changelog.in ${packaging_dir}/changelog @ONLY)
execute_process(COMMAND gzip -9 -n INPUT_FILE ${packaging_dir}/changelog OUTPUT_FILE ${packaging_dir}/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)

install(TARGETS wave wave-export wave-import wave-play RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB songs ${PROJECT_SOURCE_DIR}/songs/*.toml)
list(SORT songs)
install(FILES ${songs} DESTINATION ${CMAKE_INSTALL_DATADIR}/wave/songs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${packaging_dir}/copyright ${packaging_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Beside the README as in the sources, so that its links and theirs hold.
file(GLOB doc_pages ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png ${PROJECT_SOURCE_DIR}/docs/*.svg)
list(SORT doc_pages)
install(FILES ${doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/tools/export/completion.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME wave-export)
install(FILES ${PROJECT_SOURCE_DIR}/tools/import/completion.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME wave-import)
install(FILES ${PROJECT_SOURCE_DIR}/tools/play/completion.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME wave-play)
set(installed_pages_dir ${CMAKE_BINARY_DIR}/man/installed)
install(CODE "
  foreach(page IN ITEMS ${man_pages})
    execute_process(COMMAND \"${CMAKE_COMMAND}\" ${man_page_arguments} \"-DPREFIX=\${CMAKE_INSTALL_PREFIX}\"
                            -DSOURCE=${PROJECT_SOURCE_DIR}/docs/man/\${page}.scd
                            -DOUTPUT=${installed_pages_dir}/\${page}.gz -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")
list(TRANSFORM man_pages APPEND .gz OUTPUT_VARIABLE installed_pages)
list(TRANSFORM installed_pages PREPEND ${installed_pages_dir}/)
install(FILES ${installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: the files above under /usr, its dependencies worked
# out from the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wave)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${WAVE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tiny deterministic software synthesizer playing one piece")
# CPack puts the summary above this as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "wave renders its one built-in piece of music, seven tracks on fixed
instruments with echoes and filters, to 16-bit stereo at 22,050 frames per
second and plays it once through SDL's sound output, while a notice waits
for OK. Every run sounds the same, to the bit; without a sound device or a
display it still runs, silently, with its notice on the terminal.

wave-export writes the same piece, or a song file written in TOML on the
same instruments, as a WAV or FLAC file or a WAV stream. Example songs are
in /usr/share/wave/songs.

wave-import brings a Standard MIDI File in as a song file.

wave-play plays a song file, or the piece, at once through the sound
device, with a status line and keys on a terminal, a start, a loop and
tracks of one's choosing, and plays on with each edit as the file is
saved.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE WAVE_DEB_ARCHITECTURE
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${WAVE_DEB_ARCHITECTURE})
set(WAVE_DEB_FILE_NAME wave_${PROJECT_VERSION}_${WAVE_DEB_ARCHITECTURE}.deb)
set(CPACK_DEBIAN_FILE_NAME ${WAVE_DEB_FILE_NAME})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The notice draws its Japanese text with these fonts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xfonts-base)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# cpack runs in a process of its own: the archives' times come from this.
set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/cpack_options.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(ENV{SOURCE_DATE_EPOCH} \"${WAVE_SOURCE_DATE_EPOCH}\")\n")
include(CPack)
