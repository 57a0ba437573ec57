# Installs the build into a prefix of its own and checks what a desktop finds there: the program,
# which runs from there, its desktop entry, which runs it, and its icon in the hicolor theme.
# -DBUILD=<build folder> -DPREFIX=<prefix> -DICON_SIZES="16;22;…"
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(expected bin/velmor share/velmor/resources/Localization/en.lproj share/applications/velmor.desktop
             share/icons/hicolor/scalable/apps/velmor.svg share/icons/hicolor/symbolic/apps/velmor-symbolic.svg)
foreach(size IN LISTS ICON_SIZES)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/velmor.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

file(READ ${PREFIX}/share/applications/velmor.desktop entry)
foreach(line "Icon=velmor\n" "Exec=\"${PREFIX}/bin/velmor\" --desktop=x11\n" "Type=Application\n")
  string(FIND "${entry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}:\n${entry}")
  endif()
endforeach()

# The installed program finds its libraries from where it lies, not from the build.
execute_process(COMMAND ${PREFIX}/bin/velmor --version OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^velmor ")
  message(FATAL_ERROR "the installed velmor does not run (${rc}): ${out}")
endif()
file(REMOVE_RECURSE ${PREFIX})
