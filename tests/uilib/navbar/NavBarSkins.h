// Skin files for the navigation bars, written by the tests: an image skin and a colour-scheme
// skin for the explorer bar, and image skins for the shortcut bar. Every piece is one solid
// colour, so a screenshot shows which piece was drawn where.
#pragma once

#include <windows.h>

#include <string>

namespace kvtest {

// Explorer bar image skin: colours (COLORREF) of the pieces and their heights.
const COLORREF kSkinCollapsedHeader = RGB(0x30, 0x60, 0xA0);
const COLORREF kSkinExpandedHeader = RGB(0x20, 0xA0, 0x40);
const COLORREF kSkinHotHeader = RGB(0x90, 0x30, 0x90);
const COLORREF kSkinItem = RGB(0xF0, 0xE0, 0xD0);
const COLORREF kSkinSelectedItem = RGB(0xE0, 0x80, 0x20);
const COLORREF kSkinHotItem = RGB(0xF0, 0xF0, 0x80);
const COLORREF kSkinBackground = RGB(0xD0, 0xD8, 0xF0);
const int kSkinHeaderHeight = 24;
const int kSkinItemHeight = 20;

// Explorer bar colour-scheme skin: two scheme groups, "Blue" then "Green".
const COLORREF kSchemeBlueHeader = RGB(0x10, 0x40, 0xA0);
const COLORREF kSchemeGreenHeader = RGB(0x20, 0xA0, 0x20);
const COLORREF kSchemeItem = RGB(0xF0, 0xF0, 0xFF);
const COLORREF kSchemeSelectedItem = RGB(0xFF, 0xC0, 0x40);
const COLORREF kSchemeBackground = RGB(0xE8, 0xE8, 0xE8);

// Writes the explorer bar's image skin ("explorer_image.inf" and its PNG) into `folder`;
// the description file's path, or "" on failure.
std::string WriteExplorerImageSkin(const std::string &folder);
std::string WriteExplorerSchemeSkin(const std::string &folder);

// A shortcut bar skin whose buttons are `buttonHeight` high and painted `colour` (normal and
// hot) or `selected`; written as <name>.inf and <name>.png.
std::string WriteShortcutSkin(const std::string &folder, const std::string &name, int buttonHeight, COLORREF colour,
                              COLORREF selected);

} // namespace kvtest
