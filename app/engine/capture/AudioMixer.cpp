/*
 * Works on a capture filter's input pins through one walk, ForEachLine, which numbers them and
 * hands each to a visitor. No pins are kept between calls: each method enumerates afresh, so a
 * line number holds only while the filter's pins keep their order. Visitors return false to stop
 * early.
 */
#include "app/engine/capture/AudioMixer.h"

#include "base/ComRef.h"

void CAudioMixer::ForEachLine(const std::function<bool(int, IPin*)>& visit)
{
    CComRef<IEnumPins> pins;
    if (!m_pFilter || FAILED(m_pFilter->EnumPins(&pins)) || !pins)
        return;
    pins->Reset();
    int line = 0;
    for (;;) {
        CComRef<IPin> pin;
        if (pins->Next(1, &pin, nullptr) != S_OK || !pin)
            return;
        PIN_INFO info = {};
        if (FAILED(pin->QueryPinInfo(&info)))
            return;
        // QueryPinInfo adds a reference to the filter it reports, so it must be released on each
        // call or the filter would never be freed.
        if (info.pFilter)
            info.pFilter->Release();
        if (info.dir != PINDIR_INPUT)
            continue;
        if (!visit(line++, pin))
            return;
    }
}

void CAudioMixer::FillInputCombo(HWND combo)
{
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    ForEachLine([combo](int, IPin* pin) {
        PIN_INFO info = {};
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
            if (info.pFilter)
                info.pFilter->Release();
            char name[128] = {};
            // A name too long for the buffer makes the conversion fail, possibly without a
            // terminator, so one is set.
            if (!WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, sizeof name, nullptr, nullptr))
                name[sizeof name - 1] = '\0';
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        }
        return true;
    });
}

int CAudioMixer::GetEnabledInput()
{
    if (!m_pFilter)
        return -1;
    int enabled = 0;
    ForEachLine([&enabled](int line, IPin* pin) {
        CComRef<IAMAudioInputMixer> mixer;
        BOOL on = FALSE;
        // The walk goes on after a hit, so a later enabled line replaces an earlier one.
        if (SUCCEEDED(pin->QueryInterface(IID_IAMAudioInputMixer, reinterpret_cast<void**>(&mixer))) && mixer &&
            SUCCEEDED(mixer->get_Enable(&on)) && on)
            enabled = line;
        return true;
    });
    return enabled;
}

void CAudioMixer::EnableInput(int line)
{
    ForEachLine([line](int current, IPin* pin) {
        CComRef<IAMAudioInputMixer> mixer;
        if (SUCCEEDED(pin->QueryInterface(IID_IAMAudioInputMixer, reinterpret_cast<void**>(&mixer))) && mixer)
            mixer->put_Enable(current == line ? TRUE : FALSE);
        return true;
    });
}

double CAudioMixer::GetMixLevel(int line)
{
    double level = -1.0;
    ForEachLine([line, &level](int current, IPin* pin) {
        if (current != line)
            return true;
        CComRef<IAMAudioInputMixer> mixer;
        double value = 0.0;
        if (SUCCEEDED(pin->QueryInterface(IID_IAMAudioInputMixer, reinterpret_cast<void**>(&mixer))) && mixer &&
            SUCCEEDED(mixer->get_MixLevel(&value)))
            level = value;
        // The line was found, so the walk ends even when its level could not be read.
        return false;
    });
    return level;
}

void CAudioMixer::SetMixLevel(double level, int line)
{
    ForEachLine([line, level](int current, IPin* pin) {
        if (current != line)
            return true;
        CComRef<IAMAudioInputMixer> mixer;
        if (SUCCEEDED(pin->QueryInterface(IID_IAMAudioInputMixer, reinterpret_cast<void**>(&mixer))) && mixer)
            mixer->put_MixLevel(level);
        return false;
    });
}
