// What the parameter list shows for a CnvParams field and how an edited value goes back into
// the block: duration texts, the edit rules of start and duration, the ranges edited numbers
// are held to, and the items' help texts. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <string>

#include "app/engine/model/CnvParams.h"

// "hh:mm:ss" of the start.
std::string ParamStartText(uint32_t seconds);
// "FULL" for the whole source (kCnvWholeSource or more), else "hh:mm:ss".
std::string ParamDurationText(uint32_t seconds);

// An edited start: trimmed of blanks at both ends, exactly eight characters are read as
// hours, minutes and seconds (truncated toward zero); any other length is 0. The result is
// held to 0..kCnvWholeSource.
uint32_t ParseParamStart(const char* text);
// An edited duration: as the start, but any length other than eight - "FULL" and the empty
// text among them - means the whole source.
uint32_t ParseParamDuration(const char* text);

// Stores an edited whole number into the field of item id (107, 108, 109, 113, 114, 115,
// 117), held to the field's documented range (a negative count or rate is 0). False for any
// other id; the block is then unchanged.
bool StoreParamInt(CnvParams& params, int id, int value);
// Stores an edited frame rate (item 110), held to 0..240 frames per second.
void StoreParamFrameRate(CnvParams& params, double value);

// The description line of an item's help; null for ids without one (the categories).
const char* ParamDescription(int id);
// The whole HTML help text of an item: its name in bold, then the description, or the name
// followed by " information" for items without one.
std::string ParamHelpText(int id, const char* name);
