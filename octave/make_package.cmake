# Assembles the Octave package from the tree and packs it: run by the
# octave_package target.
#
# PACKAGE_FILES holds pairs "source|destination|source|destination...",
# destinations relative to the package folder.

file(REMOVE_RECURSE "${STAGE_DIR}")
set(root "${STAGE_DIR}/${PACKAGE_NAME}")

string(REPLACE "|" ";" files "${PACKAGE_FILES}")
list(LENGTH files count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR next "${index} + 1")
  list(GET files ${index} source)
  list(GET files ${next} destination)
  get_filename_component(folder "${root}/${destination}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${source}" "${root}/${destination}")
endforeach()

# inst/Ornivel.m: the help file the plug-in ships with, followed by the
# package's own tests, which test Ornivel runs.
file(READ "${HELP_FILE}" help_text)
file(READ "${TESTS_FILE}" tests_text)
file(MAKE_DIRECTORY "${root}/inst")
file(WRITE "${root}/inst/Ornivel.m" "${help_text}\n${tests_text}")

file(REMOVE "${TARBALL}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar czf "${TARBALL}" --mtime=2000-01-01 "${PACKAGE_NAME}"
  WORKING_DIRECTORY "${STAGE_DIR}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packing ${TARBALL} failed")
endif()
