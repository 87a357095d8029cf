// The layer's critical section and its scope lock under the names the filter classes use.
#pragma once

#include "base/Lock.h"

using CAutoLock = CLockGuard;
