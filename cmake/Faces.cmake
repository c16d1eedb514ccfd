# tolvik_add_faces(TARGET PREFIX ENTRY...)
#
# Generates the named faces and pictures at build time with tools/facegen and
# embeds them in TARGET as Qt resources under PREFIX, each under its exact
# name without extension (":/faces/INFO_BTU_U"). ENTRY is
# "NAME|WIDTH|HEIGHT|STYLE|LABEL" with STYLE up, down, picture or icon.
function(tolvik_add_faces target prefix)
    set(outdir "${CMAKE_CURRENT_BINARY_DIR}/faces")
    set(files)
    foreach(entry IN LISTS ARGN)
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 name)
        set(file "${outdir}/${name}.png")
        list(APPEND files "${file}")
        set_source_files_properties("${file}" PROPERTIES
            GENERATED TRUE
            QT_RESOURCE_ALIAS "${name}")
    endforeach()
    add_custom_command(
        OUTPUT ${files}
        COMMAND facegen "${outdir}" ${ARGN}
        DEPENDS facegen
        COMMENT "Drawing faces for ${target}"
        VERBATIM)
    qt_add_resources(${target} "${target}_faces" PREFIX "${prefix}" FILES ${files})
endfunction()
