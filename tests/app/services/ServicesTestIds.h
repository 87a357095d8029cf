// String ids of ServicesTestResources.rc.
#pragma once

constexpr unsigned kTestLongString = 9100;  // 1100 characters: 'a' + i % 26
constexpr unsigned kTestShortString = 9101; // "short entry"
