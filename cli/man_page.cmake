# Runs help2man on PROGRAM (with ARGUMENTS before --help, as a subcommand
# takes them) and keeps the measured-times table of the help as a table:
# its lines, from the one that starts with "N" and names x86-64 to the last
# row of N = 1,000,000, are set without filling.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DINCLUDE=... -DOUTPUT=... -P man_page.cmake
set(wrapper "${OUTPUT}.program")
file(WRITE "${wrapper}" "#!/bin/sh\nexec \"${PROGRAM}\" ${ARGUMENTS} \"$@\"\n")
file(CHMOD "${wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${NAME}" "--include=${INCLUDE}"
          "--output=${OUTPUT}" "${wrapper}"
  RESULT_VARIABLE status)
file(REMOVE "${wrapper}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM} ${ARGUMENTS}")
endif()
file(READ "${OUTPUT}" page)
# help2man names the page after the program's --version; a subcommand's
# page is named after the command (ornivel-plan).
string(TOUPPER "${COMMAND_NAME}" title)
string(REGEX REPLACE "\n\\.TH [A-Z]+ " "\n.TH ${title} " page "${page}")
string(REGEX REPLACE "\n\\.SH NAME\n[a-z]+ " "\n.SH NAME\n${COMMAND_NAME} " page "${page}")
string(REGEX REPLACE "\n(N +x86\\\\-64[^\n]*\n)" "\n.nf\n\\1" page "${page}")
# The table ends with the last of its N = 1,000,000 rows (one per number of
# threads): the line after it does not start with a digit.
string(REGEX REPLACE "\n(1,000,000 [^\n]*\n)([^0-9])" "\n\\1.fi\n\\2" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
