/*
 * Shows one block of conversion parameters as a property list and writes edited items back to it.
 * BuildItems creates the rows from kItems, ShowParams copies a profile's parameters into them, and
 * ApplyItem takes one item the other way. All three turn a parameter into a shown value through
 * ValueOf. Rows are found by their item id, so an id must mean the same in kItems, ValueOf and
 * ApplyItem.
 */
#include "app/shell/dialogs/ParamListCtrl.h"

#include <memory>

#include "app/engine/model/CnvProfile.h"
#include "app/shell/dialogs/ParamValues.h"

namespace {

// The kind picks the item class in BuildItems; Category rows also open the group for the rows
// after them.
enum class ItemKind { Category, ReadOnly, Edit, Check };

struct ItemRow {
    int id;
    ItemKind kind;
    const char* name;
};

// Display order; "Channel" (115) stands above "Sample Rate" (114).
const ItemRow kItems[] = {
    {PID_GENERAL, ItemKind::Category, "General"},
    {PID_TYPE, ItemKind::ReadOnly, "Type"},
    {PID_START, ItemKind::Edit, "Start time"},
    {PID_DURATION, ItemKind::Edit, "Duration"},
    {PID_VIDEO, ItemKind::Category, "Video"},
    {PID_VIDEO_CODEC, ItemKind::ReadOnly, "Codec"},
    {PID_VIDEO_BITRATE, ItemKind::Edit, "Bitrate"},
    {PID_WIDTH, ItemKind::Edit, "Width"},
    {PID_HEIGHT, ItemKind::Edit, "Height"},
    {PID_FPS, ItemKind::Edit, "FPS"},
    {PID_AUDIO, ItemKind::Category, "Audio"},
    {PID_AUDIO_CODEC, ItemKind::ReadOnly, "Codec"},
    {PID_AUDIO_BITRATE, ItemKind::Edit, "Bitrate"},
    {PID_CHANNELS, ItemKind::Edit, "Channel"},
    {PID_SAMPLE_RATE, ItemKind::Edit, "Sample Rate"},
    {PID_TIME_SHIFT, ItemKind::Edit, "Time shift"},
    {PID_AUDIO_ENABLED, ItemKind::Check, "Enabled"},
};

// The rows that ShowParams disables when a profile has no video; the read-only codec row is not
// among them.
const int kVideoItems[] = {PID_VIDEO_BITRATE, PID_WIDTH, PID_HEIGHT, PID_FPS};

// The value an item shows for a block.
CPropValue ValueOf(const CnvParams& p, int id)
{
    switch (id) {
    case PID_TYPE:
        return CPropValue::FromText(CnvIdToName(CNV_NAME_FILE_TYPE, p.fileType));
    case PID_START:
        return CPropValue::FromText(ParamStartText(p.startTime).c_str());
    case PID_DURATION:
        return CPropValue::FromText(ParamDurationText(p.duration).c_str());
    case PID_VIDEO_CODEC:
        return CPropValue::FromText(CnvIdToName(CNV_NAME_VIDEO_CODEC, p.videoCodec));
    case PID_VIDEO_BITRATE:
        return CPropValue::FromInt(p.videoBitrate);
    case PID_WIDTH:
        return CPropValue::FromInt(p.width);
    case PID_HEIGHT:
        return CPropValue::FromInt(p.height);
    case PID_FPS:
        return CPropValue::FromReal(p.frameRate);
    case PID_AUDIO_CODEC:
        return CPropValue::FromText(CnvIdToName(CNV_NAME_AUDIO_CODEC, p.audioCodec));
    case PID_AUDIO_BITRATE:
        return CPropValue::FromInt(p.audioBitrate);
    case PID_SAMPLE_RATE:
        return CPropValue::FromInt(static_cast<int>(p.sampleRate));
    case PID_CHANNELS:
        return CPropValue::FromInt(static_cast<int>(p.channels));
    case PID_TIME_SHIFT:
        return CPropValue::FromInt(p.timeShift);
    case PID_AUDIO_ENABLED:
        return CPropValue::FromBool(p.audioEnabled != 0);
    // Category ids have no value of their own and get an empty one.
    default:
        return CPropValue();
    }
}

// The block the list first shows: the general defaults with a sample rate of 0 and audio on.
CnvParams InitialParams()
{
    CnvParams p;
    InitCnvParams(p);
    p.frameRate = 29.97;
    p.width = 320;
    p.height = 240;
    p.channels = 2;
    p.sampleRate = 0;
    p.audioEnabled = 1;
    p.videoEnabled = 1;
    p.startTime = 0;
    p.duration = kCnvWholeSource;
    return p;
}

}  // namespace

void CParamListCtrl::BuildItems()
{
    const CnvParams initial = InitialParams();
    // Rows join the most recent category, so kItems has to start with a Category row; an item
    // before it would be added with a null category.
    CCategoryProperty* category = nullptr;
    for (const ItemRow& row : kItems) {
        const CPropValue value = ValueOf(initial, row.id);
        switch (row.kind) {
        case ItemKind::Category:
            category = AddCategory(row.name, row.id);
            break;
        case ItemKind::ReadOnly:
            AddItem(category, std::make_unique<CPropertyReadOnlyItem>(row.name, value, row.id));
            break;
        case ItemKind::Edit:
            AddItem(category, std::make_unique<CPropertyEditItem>(row.name, value, row.id));
            break;
        case ItemKind::Check:
            AddItem(category, std::make_unique<CPropertyCheckButtonItem>(row.name, value.boolValue, row.id));
            break;
        }
    }
}

void CParamListCtrl::ShowParams(const CCnvProfile* source)
{
    if (!source)
        return;
    // Ended before the values change, so that no open edit is left over an item whose value has
    // been replaced.
    EndEdit(false);
    const CnvParams& p = source->Params();
    for (int id : {PID_TYPE, PID_START, PID_DURATION, PID_VIDEO_CODEC, PID_VIDEO_BITRATE, PID_WIDTH, PID_HEIGHT, PID_FPS})
        SetItemValue(id, ValueOf(p, id));

    // The video values are filled in even when the profile has no video; their rows are then only
    // disabled and the category folded.
    const bool video = p.videoEnabled != 0;
    for (int id : kVideoItems)
        EnableItem(id, video);
    // The kind is checked first because the static_cast itself does no check.
    if (CPropertyItem* category = FindByData(PID_VIDEO); category && category->GetKind() == PropKind::Category)
        Expand(static_cast<CCategoryProperty*>(category), video);

    for (int id : {PID_AUDIO_CODEC, PID_AUDIO_BITRATE, PID_SAMPLE_RATE, PID_CHANNELS, PID_TIME_SHIFT, PID_AUDIO_ENABLED})
        SetItemValue(id, ValueOf(p, id));
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CParamListCtrl::ApplyItem(CCnvProfile* target, CPropertyItem* item)
{
    if (!target || !item)
        return;
    CnvParams& p = target->Params();
    const int id = static_cast<int>(item->GetItemData());
    const CPropValue& value = item->GetValue();
    switch (id) {
    case PID_START:
        // Start and duration are text items and are parsed back from what they display, the
        // reverse of ParamStartText and ParamDurationText.
        p.startTime = ParseParamStart(value.ToDisplay().c_str());
        break;
    case PID_DURATION:
        p.duration = ParseParamDuration(value.ToDisplay().c_str());
        break;
    case PID_VIDEO_BITRATE:
    case PID_WIDTH:
    case PID_HEIGHT:
    case PID_AUDIO_BITRATE:
    case PID_SAMPLE_RATE:
    case PID_CHANNELS:
    case PID_TIME_SHIFT:
        StoreParamInt(p, id, value.intValue);
        break;
    case PID_FPS:
        StoreParamFrameRate(p, value.realValue);
        break;
    case PID_AUDIO_ENABLED:
        p.audioEnabled = value.boolValue ? 1 : 0;
        break;
    default:
        // Categories and read-only items store nothing and so skip the refresh below as well.
        return;
    }
    // The item shows what was stored, so a value held to its range reads as it will be used.
    const CPropValue stored = ValueOf(p, id);
    // Only a difference is written back: a ticked Enabled box stores 1, reads back as true and is
    // left alone, while a number that StoreParamInt changed replaces what was typed.
    if (!(stored == value))
        CPropertyListCtrl::SetItemValue(item, stored);
}

std::string CParamListCtrl::GetItemHelp(const CPropertyItem* item) const
{
    if (!item)
        return std::string();
    // The id goes along with the name because names repeat: Codec and Bitrate each stand under
    // both Video and Audio.
    return ParamHelpText(static_cast<int>(item->GetItemData()), item->GetName().c_str());
}

void CParamListCtrl::SetItemValue(int id, const CPropValue& value)
{
    // An id with no row is ignored.
    if (CPropertyItem* item = FindByData(id))
        CPropertyListCtrl::SetItemValue(item, value);
}

void CParamListCtrl::EnableItem(int id, bool enable)
{
    if (CPropertyItem* item = FindByData(id))
        CPropertyListCtrl::EnableItem(item, enable);
}
