/*
 * Queries the object for ILogSinkTarget, passes on the current sink and drops the queried
 * reference again.
 */
#include "base/log/LogSinkTarget.h"

void ShareLogSink(IUnknown* object)
{
    if (!object)
        return;
    ILogSinkTarget* target = nullptr;
    if (FAILED(object->QueryInterface(IID_ILogSinkTarget, reinterpret_cast<void**>(&target))) || !target)
        return;
    static_cast<void>(target->SetSink(GetLogSink()));
    target->Release();
}
