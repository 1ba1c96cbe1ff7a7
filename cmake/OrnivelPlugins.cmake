# How a plug-in for the host is built, once for every plug-in we ship.
#
# ornivel_add_mex_plugin(<target> NAME <function> SOURCES <files...>
#                        LIBRARIES <targets...> EXPORT_MAP <file> [HELP <file.m>])
#   <function>.mexa64 on x86-64, <function>.mexglx on IA-32, from the same
#   sources. Its ELF contract with a host: the only export is mexFunction at
#   version MEX (the export map); it needs libmx, libmex and libmat by name
#   (mxCreateNumericArray at version v7.3), carries no search path of its own
#   and no text relocations, and every symbol it uses is resolved at link
#   time. It is built against the stand-in host's libraries, which have the
#   host's names and versions. The help file is copied beside it, where the
#   host looks for it.
#
# ornivel_add_octave_plugin(<target> NAME <function> SOURCES <files...>
#                           LIBRARIES <targets...> INCLUDE_DIRECTORIES <dirs...>
#                           EXPORT_MAP <file> [HELP <file.m>])
#   <function>.mex for GNU Octave, as mkoctfile --mex would link it: a shared
#   object whose references into Octave are resolved when Octave loads it,
#   compiled against Octave's own mex.h (INCLUDE_DIRECTORIES), with the help
#   file beside it.

if(ORNIVEL_TARGET_WORD_SIZE EQUAL 32)
  set(ORNIVEL_MEX_EXTENSION ".mexglx")
else()
  set(ORNIVEL_MEX_EXTENSION ".mexa64")
endif()

function(ornivel_add_mex_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 plugin "" "NAME;EXPORT_MAP;HELP" "SOURCES;LIBRARIES")
  get_filename_component(map "${plugin_EXPORT_MAP}" ABSOLUTE)
  add_library(${target} MODULE ${plugin_SOURCES})
  # Debian's gcc links with --as-needed, which would drop libmat (and any
  # host library the gateway happens not to call); a host expects all three.
  target_link_libraries(${target} PRIVATE ${plugin_LIBRARIES} "-Wl,--push-state,--no-as-needed"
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
  if(plugin_HELP AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${plugin_HELP}")
    configure_file("${plugin_HELP}" "${CMAKE_CURRENT_BINARY_DIR}/${plugin_NAME}.m" COPYONLY)
  endif()
endfunction()

function(ornivel_add_octave_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 plugin "" "NAME;EXPORT_MAP;HELP"
                        "SOURCES;LIBRARIES;INCLUDE_DIRECTORIES")
  get_filename_component(map "${plugin_EXPORT_MAP}" ABSOLUTE)
  add_library(${target} MODULE ${plugin_SOURCES})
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
  if(plugin_HELP)
    get_filename_component(help "${plugin_HELP}" ABSOLUTE)
    set(copy "${CMAKE_CURRENT_BINARY_DIR}/${plugin_NAME}.m")
    add_custom_command(
      OUTPUT "${copy}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${help}" "${copy}"
      DEPENDS "${help}"
      VERBATIM)
    add_custom_target(${target}_help ALL DEPENDS "${copy}")
  endif()
endfunction()
