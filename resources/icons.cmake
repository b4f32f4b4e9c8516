# The icons the program carries inside its binary, each the file icons/<name>.ico. Both desktops
# build their resources from these lists: the Qt platform its resource file, the Win32 platform
# its resource script and the header of resource numbers. Which button shows which icon is the
# toolbar layout's choice (src/app/ui_layout.cpp), by these names; a new icon is its file plus
# its line here.

# Shown for the program itself (title bars, the taskbar, Explorer).
set(KELVARO_APP_ICON app)

# The toolbar's icons. Windows numbers them from 101 in this order.
set(KELVARO_TOOLBAR_ICONS
  new
  open
  save
  new_frame
  series
  remove_frame
  preview
  export
)

set(KELVARO_ICON_DIR ${CMAKE_CURRENT_LIST_DIR}/icons)
# Every carried icon's file, the application icon first.
set(KELVARO_ICON_FILES ${KELVARO_APP_ICON} ${KELVARO_TOOLBAR_ICONS})
list(TRANSFORM KELVARO_ICON_FILES PREPEND ${KELVARO_ICON_DIR}/)
list(TRANSFORM KELVARO_ICON_FILES APPEND .ico)
