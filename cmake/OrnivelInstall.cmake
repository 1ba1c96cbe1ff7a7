# What cmake --install puts into the prefix (any prefix: --prefix DIR):
#   bin/ornivel                      the command-line tool (cli/ installs it with its man page)
#   share/man/man1/ornivel.1
#   lib/ornivel/Ornivel.mexa64       the plug-in of this build (Ornivel.mexglx on IA-32), with
#   lib/ornivel/Ornivel.m            its help file; both builds can share the folder, as a host
#                                    finds each plug-in by its own extension
#   lib/ornivel/OrnivelPlan.mexa64   the plan's plug-in, the same way, with OrnivelPlan.m
#   lib/ornivel/OrnivelPrior.mexa64  the priors' plug-in, the same way, with OrnivelPrior.m
#   share/ornivel/octave/ornivel-<version>.tar.gz   the Octave package, for pkg install
#   share/doc/ornivel/               README.md, LICENSE and the example weights files
include(GNUInstallDirs)

set(ORNIVEL_INSTALL_PLUGIN_DIR "lib/ornivel" CACHE STRING
    "Folder under the prefix for the plug-in and its help file")
set(ORNIVEL_INSTALL_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/ornivel" CACHE STRING
    "Folder under the prefix for the README, the licence and the examples")

if(TARGET ornivel_plugin)
  install(TARGETS ornivel_plugin LIBRARY DESTINATION "${ORNIVEL_INSTALL_PLUGIN_DIR}")
  install(FILES "${PROJECT_SOURCE_DIR}/mex/Ornivel.m" DESTINATION "${ORNIVEL_INSTALL_PLUGIN_DIR}")
endif()
if(TARGET ornivel_plan_plugin)
  install(TARGETS ornivel_plan_plugin LIBRARY DESTINATION "${ORNIVEL_INSTALL_PLUGIN_DIR}")
  get_target_property(plan_help_file ornivel_plan_gateway ORNIVEL_HELP_FILE)
  install(FILES "${plan_help_file}" DESTINATION "${ORNIVEL_INSTALL_PLUGIN_DIR}")
endif()
if(TARGET ornivel_prior_plugin)
  install(TARGETS ornivel_prior_plugin LIBRARY DESTINATION "${ORNIVEL_INSTALL_PLUGIN_DIR}")
  get_target_property(prior_help_file ornivel_prior_gateway ORNIVEL_HELP_FILE)
  install(FILES "${prior_help_file}" DESTINATION "${ORNIVEL_INSTALL_PLUGIN_DIR}")
endif()

if(TARGET octave_package)
  install(FILES "${ORNIVEL_PACKAGE_TARBALL}" DESTINATION "${CMAKE_INSTALL_DATADIR}/ornivel/octave")
endif()

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE"
        DESTINATION "${ORNIVEL_INSTALL_DOC_DIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/" DESTINATION "${ORNIVEL_INSTALL_DOC_DIR}/examples")
