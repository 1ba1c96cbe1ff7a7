# Assembles the R package from the tree and packs it with R CMD build: run by
# the r_package target.
#
# PACKAGE_FILES holds pairs "source|destination|...", destinations relative
# to the package folder; TEST_DATA_FILES ("a|b|...") go to tests/testthat.

file(REMOVE_RECURSE "${STAGE_DIR}")

string(REPLACE "|" ";" files "${PACKAGE_FILES}")
list(LENGTH files count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR next "${index} + 1")
  list(GET files ${index} source)
  list(GET files ${next} destination)
  get_filename_component(folder "${STAGE_DIR}/${destination}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${source}" "${STAGE_DIR}/${destination}")
endforeach()

string(REPLACE "|" ";" test_data "${TEST_DATA_FILES}")
foreach(file IN LISTS test_data)
  file(COPY "${file}" DESTINATION "${STAGE_DIR}/tests/testthat")
endforeach()

get_filename_component(tarball_dir "${TARBALL}" DIRECTORY)
get_filename_component(stage_parent "${STAGE_DIR}" DIRECTORY)
file(REMOVE "${TARBALL}")
execute_process(
  COMMAND "${R_EXECUTABLE}" CMD build --no-build-vignettes --no-manual "${STAGE_DIR}"
  WORKING_DIRECTORY "${tarball_dir}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS "${TARBALL}")
  message(FATAL_ERROR "R CMD build of ${STAGE_DIR} failed:\n${output}")
endif()
