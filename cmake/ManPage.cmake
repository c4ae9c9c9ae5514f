# Script mode: turns the scdoc source SOURCE into the roff page PAGE and its gzipped copy PAGE.gz, with
# @PRESSBY_VERSION@ replaced by VERSION.
#   cmake -DSCDOC=… -DGZIP=… -DSOURCE=… -DPAGE=… -DVERSION=… -P ManPage.cmake
get_filename_component(dir ${PAGE} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
set(PRESSBY_VERSION ${VERSION})
configure_file(${SOURCE} ${PAGE}.scd @ONLY)
execute_process(COMMAND ${SCDOC} INPUT_FILE ${PAGE}.scd OUTPUT_FILE ${PAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE})
  message(FATAL_ERROR "scdoc failed on ${SOURCE}")
endif()
# -n: no name or time stamp inside, so the same source gives the same file.
execute_process(COMMAND ${GZIP} -9 -n -c ${PAGE} OUTPUT_FILE ${PAGE}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${PAGE}")
endif()
