# Installs the plugins component into a scratch prefix and checks that every
# delivered plug-in lands in PLUGIN_DIR under its own file name.
# -DBUILD_DIR=... -DPREFIX=... -DSUFFIX=... -DPLUGINS="a;b;..." -DPLUGIN_DIR=lib/quorvex/plugins
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component plugins
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${out}")
endif()
foreach(plugin ${PLUGINS})
  if(NOT EXISTS ${PREFIX}/${PLUGIN_DIR}/${plugin}${SUFFIX})
    message(FATAL_ERROR "not installed: ${PLUGIN_DIR}/${plugin}${SUFFIX}")
  endif()
endforeach()
file(GLOB installed RELATIVE ${PREFIX}/${PLUGIN_DIR} ${PREFIX}/${PLUGIN_DIR}/*)
list(LENGTH installed count)
list(LENGTH PLUGINS expected)
if(NOT count EQUAL expected)
  message(FATAL_ERROR "installed ${count} files, expected ${expected}: ${installed}")
endif()
file(REMOVE_RECURSE ${PREFIX})
