// The main window's parameter grid (control 1022): the conversion parameters of the selected
// task, or of the chosen profile, under the categories "General", "Video" and "Audio", each
// item carrying its id (101..118) as item data. Edits go straight into the CnvParams block of
// the task or profile the caller names; the list keeps no pointer to either.
#pragma once

#include <string>

#include "platform/widgets/PropertyList.h"

class CCnvProfile;

// Item ids of the parameter list.
enum ParamItemId : int {
    PID_GENERAL = 101,
    PID_TYPE = 102,
    PID_START = 103,
    PID_DURATION = 104,
    PID_VIDEO = 105,
    PID_VIDEO_CODEC = 106,
    PID_VIDEO_BITRATE = 107,
    PID_WIDTH = 108,
    PID_HEIGHT = 109,
    PID_FPS = 110,
    PID_AUDIO = 111,
    PID_AUDIO_CODEC = 112,
    PID_AUDIO_BITRATE = 113,
    PID_SAMPLE_RATE = 114,
    PID_CHANNELS = 115,
    PID_TIME_SHIFT = 117,
    PID_AUDIO_ENABLED = 118,
};

class CParamListCtrl : public CPropertyListCtrl {
public:
    CParamListCtrl() = default;

    // Fills the empty list with the categories and items, with their first values. Once.
    void BuildItems();
    // Shows the block of a profile or a task (a task is a profile).
    void ShowParams(const CCnvProfile* source);
    // Writes the item's value into the block of target; null target writes nothing. The
    // item then shows the value that was stored.
    void ApplyItem(CCnvProfile* target, CPropertyItem* item);
    // The HTML help text of an item.
    std::string GetItemHelp(const CPropertyItem* item) const;
    void SetItemValue(int id, const CPropValue& value);
    void EnableItem(int id, bool enable);
    using CPropertyListCtrl::EnableItem;
    using CPropertyListCtrl::SetItemValue;
};
