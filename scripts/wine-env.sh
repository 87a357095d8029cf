# Source with the build tree as $1: the environment of the tree's private Wine prefix.
# KV_SCREEN (default 0) picks the prefix of one of the run's screens (scripts/with-wine):
# screen 0 is the tree's own prefix, every further screen has a prefix and server of its own.
kv_build=$(cd "$1" && pwd)
if [ "${KV_SCREEN:-0}" = 0 ]; then
  export WINEPREFIX="$kv_build/wine/prefix"
else
  export WINEPREFIX="$kv_build/wine/screen-$KV_SCREEN/prefix"
fi
export WINEDEBUG="${KV_WINEDEBUG:--all}"
# A private home whose .asoundrc gives ALSA a null default device (no sound card here).
export HOME="$kv_build/wine/home"
# Bridged Linux libraries, and no prompts for the Mono and Gecko installers.
export WINEDLLPATH="$kv_build/wine/dlls"
# A test adds overrides of its own (and its child processes') through KV_TEST_DLLOVERRIDES.
export WINEDLLOVERRIDES="${KV_WINEDLLOVERRIDES:-mscoree=;mshtml=;winemenubuilder.exe=}${KV_TEST_DLLOVERRIDES:+;$KV_TEST_DLLOVERRIDES}"
export WINEARCH=win64
# The prefix's AppData folder (its "User Shell Folders" value reads this variable): the
# user's own unless a test runner gives a test one of its own (wine-exec).
export KV_APPDATA="${KV_APPDATA:-C:\\users\\$(id -un)\\AppData\\Roaming}"
unset kv_build
