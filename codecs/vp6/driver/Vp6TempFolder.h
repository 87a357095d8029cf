// The folder for the encoder's two-pass statistics files.
#pragma once
#include <cstddef>

// Writes the temporary folder into `folder` (capacity bytes, terminated); false when the
// system's answer does not fit.
bool Vp6TempFolder(char* folder, size_t capacity);
