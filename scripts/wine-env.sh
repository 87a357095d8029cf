# Source with the build tree as $1: the environment of the tree's private Wine prefix.
kv_build=$(cd "$1" && pwd)
export WINEPREFIX="$kv_build/wine/prefix"
export WINEDEBUG="${KV_WINEDEBUG:--all}"
# A private home whose .asoundrc gives ALSA a null default device (no sound card here).
export HOME="$kv_build/wine/home"
# Bridged Linux libraries, and no prompts for the Mono and Gecko installers.
export WINEDLLPATH="$kv_build/wine/dlls"
export WINEDLLOVERRIDES="${KV_WINEDLLOVERRIDES:-mscoree=;mshtml=;winemenubuilder.exe=}"
export WINEARCH=win64
unset kv_build
