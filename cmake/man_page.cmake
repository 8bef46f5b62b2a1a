# Turns one manual page from its scdoc source into roff:
#   cmake -DSOURCE=docs/man/wave.1.scd -DOUTPUT=wave.1[.gz] -DSCDOC=/usr/bin/scdoc
#         -DVERSION=1.0.0 -DPREFIX=/usr -DDATADIR=share -DDOCDIR=share/doc/wave
#         -DSOURCE_DATE_EPOCH=... -P cmake/man_page.cmake
# The page names the folders it is installed with, so it is made again for
# each prefix it is installed to (the build's own, or the package's /usr).
# The date at its foot is SOURCE_DATE_EPOCH's; an OUTPUT ending in .gz is
# compressed without a name or a time in its header.

foreach(dir DATADIR DOCDIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(CMAKE_INSTALL_FULL_${dir} "${${dir}}")
  else()
    set(CMAKE_INSTALL_FULL_${dir} "${PREFIX}/${${dir}}")
  endif()
endforeach()
set(PROJECT_VERSION "${VERSION}")

get_filename_component(name "${SOURCE}" NAME_WE)
string(REGEX REPLACE "\\.gz$" "" roff "${OUTPUT}")
configure_file("${SOURCE}" "${roff}.scd" @ONLY)
set(ENV{SOURCE_DATE_EPOCH} "${SOURCE_DATE_EPOCH}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${roff}.scd" OUTPUT_FILE "${roff}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${roff}.scd")
if(OUTPUT MATCHES "\\.gz$")
  execute_process(COMMAND gzip -9 -n INPUT_FILE "${roff}" OUTPUT_FILE "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${roff}")
endif()
