// The input lines of an audio capture filter: its input pins in enumeration order (every
// input pin counts, also one that does not answer IAMAudioInputMixer), listed, enabled one at
// a time and given a mix level. Failures come back as results (-1, -1.0) and end the walk.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <functional>

class CAudioMixer {
public:
    // The filter is not counted: the device record that owns the mixer holds it.
    explicit CAudioMixer(IBaseFilter* filter) : m_pFilter(filter) {}
    virtual ~CAudioMixer() = default;

    // Empties the combo box and adds every input pin's name (ANSI, at most 127 bytes).
    void FillInputCombo(HWND combo);
    // The last line whose mixer reports it enabled; 0 when none does; -1 without a filter.
    int GetEnabledInput();
    // Enables that line and disables every other line that answers IAMAudioInputMixer.
    void EnableInput(int line);
    // The line's level 0.0..1.0; -1.0 without a filter, for a missing line or one without a mixer.
    double GetMixLevel(int line);
    void SetMixLevel(double level, int line);

private:
    // Calls visit(line, pin) for each input pin in order until it returns false.
    void ForEachLine(const std::function<bool(int, IPin*)>& visit);

    IBaseFilter* m_pFilter;
};
