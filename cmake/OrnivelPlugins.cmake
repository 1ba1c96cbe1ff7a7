# How a plug-in for the host is built, once for every plug-in we ship.
#
# ornivel_add_mex_plugin(<target> NAME <function> GATEWAY <object library>
#                        EXPORT_MAP <file>)
#   <function>.mexa64 on x86-64, <function>.mexglx on IA-32, from the
#   gateway's object (compiled against our own host API declarations). Its
#   ELF contract with a host: the only export is mexFunction at version MEX
#   (the export map); it needs libmx, libmex and libmat by name
#   (mxCreateNumericArray at version v7.3), carries no search path of its own
#   and no text relocations, and every symbol it uses is resolved at link
#   time. It is built against the stand-in host's libraries, which have the
#   host's names and versions. The help file the gateway names in its
#   ORNIVEL_HELP_FILE property is copied beside it, where the host looks for
#   it.
#
# ornivel_add_octave_plugin(<target> NAME <function> GATEWAY <object library>
#                           LIBRARIES <targets...> INCLUDE_DIRECTORIES <dirs...>
#                           EXPORT_MAP <file> [EXTRA_SOURCES <files...>])
#   <function>.mex for GNU Octave, as mkoctfile --mex would link it: a shared
#   object whose references into Octave are resolved when Octave loads it.
#   The gateway's sources are compiled again, against Octave's own mex.h
#   (INCLUDE_DIRECTORIES), with EXTRA_SOURCES, and linked with LIBRARIES; its
#   help file goes
#   beside it, so that help <function> finds it.

if(ORNIVEL_TARGET_WORD_SIZE EQUAL 32)
  set(ORNIVEL_MEX_EXTENSION ".mexglx")
else()
  set(ORNIVEL_MEX_EXTENSION ".mexa64")
endif()

function(ornivel_add_mex_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 plugin "" "NAME;GATEWAY;EXPORT_MAP" "")
  get_filename_component(map "${plugin_EXPORT_MAP}" ABSOLUTE)
  add_library(${target} MODULE)
  # Debian's gcc links with --as-needed, which would drop libmat (and any
  # host library the gateway happens not to call); a host expects all three.
  target_link_libraries(${target} PRIVATE ${plugin_GATEWAY} "-Wl,--push-state,--no-as-needed"
                        ornivel_standin_mx ornivel_standin_mex ornivel_standin_mat
                        "-Wl,--pop-state")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${map}" "-Wl,--no-undefined-version"
                      "-Wl,-z,defs" "-Wl,-z,text")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${plugin_NAME}
    SUFFIX "${ORNIVEL_MEX_EXTENSION}"
    LINK_DEPENDS "${map}"
    # A host finds its own libraries; a search path in the plug-in would
    # only point at the build tree.
    SKIP_BUILD_RPATH TRUE
    INSTALL_RPATH "")
  ornivel_target_settings(${target})
  get_target_property(help ${plugin_GATEWAY} ORNIVEL_HELP_FILE)
  configure_file("${help}" "${CMAKE_CURRENT_BINARY_DIR}/${plugin_NAME}.m" COPYONLY)
endfunction()

function(ornivel_add_octave_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 plugin "" "NAME;GATEWAY;EXPORT_MAP"
                        "LIBRARIES;INCLUDE_DIRECTORIES;EXTRA_SOURCES")
  get_filename_component(map "${plugin_EXPORT_MAP}" ABSOLUTE)
  get_target_property(gateway_dir ${plugin_GATEWAY} SOURCE_DIR)
  get_target_property(gateway_sources ${plugin_GATEWAY} SOURCES)
  list(TRANSFORM gateway_sources PREPEND "${gateway_dir}/")
  get_target_property(help ${plugin_GATEWAY} ORNIVEL_HELP_FILE)
  add_library(${target} MODULE ${gateway_sources} ${plugin_EXTRA_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${plugin_NAME}
    PREFIX ""
    SUFFIX ".mex"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    LINK_DEPENDS "${map}")
  target_include_directories(${target} SYSTEM PRIVATE ${plugin_INCLUDE_DIRECTORIES})
  target_link_libraries(${target} PRIVATE ${plugin_LIBRARIES})
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic "-Wl,--version-script=${map}")
  ornivel_target_settings(${target})
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/${plugin_NAME}.m")
  add_custom_command(
    OUTPUT "${copy}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${help}" "${copy}"
    DEPENDS "${help}"
    VERBATIM)
  add_custom_target(${target}_help ALL DEPENDS "${copy}")
endfunction()
