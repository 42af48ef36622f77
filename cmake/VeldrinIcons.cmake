# VELDRIN_ICON_SIZES: the sizes in pixels at which the padlock is drawn, one PNG each
# (packaging/icons/veldrin-<size>.png). The list itself is packaging/icons/sizes, which
# scripts/make-icons.sh reads too; the program gets it through the resources and a compile
# definition, and the Linux install puts each size into the icon theme.
set(_veldrin_icon_sizes_file "${PROJECT_SOURCE_DIR}/packaging/icons/sizes")
file(READ "${_veldrin_icon_sizes_file}" _veldrin_icon_sizes)
string(REGEX MATCHALL "[0-9]+" VELDRIN_ICON_SIZES "${_veldrin_icon_sizes}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_veldrin_icon_sizes_file}")
