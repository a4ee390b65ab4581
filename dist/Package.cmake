# `cpack -G DEB` in a release build tree makes the Debian package.
set(CPACK_PACKAGE_NAME kestrunedirodeze)
set(CPACK_PACKAGE_VENDOR "Kestrunedirodeze")
set(CPACK_PACKAGE_CONTACT "Kestrunedirodeze maintainers <maintainers@kestrunedirodeze.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video player with a Simplified-Chinese interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrunedirodeze plays RM, RMVB, AVI, MPG, WMV, ASF and the other files FFmpeg
reads, from a playlist kept in a window docked beside the player. Playlists are
saved and loaded as .mvk files; a local media library and a search for video
files on a volume fill the playlist. It opens local files only.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library link names them: the X11 platform plugin, Qt's
# Chinese texts and a font for the Chinese captions.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libmpv2, libavformat59, libavcodec59, libavutil57, libswscale6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
include(CPack)
