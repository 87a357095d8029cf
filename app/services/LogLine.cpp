/*
 * Turns a printf-style message into the text of one log line, using only buffers the caller
 * supplies. FormatLogMessage expands the arguments first; its result can then go to BuildLogLine,
 * which puts the time in front and the closing blank and newline behind.
 */
#include "app/services/LogLine.h"

#include <cstdio>
#include <cstring>

bool FormatLogMessage(char* out, size_t capacity, const char* format, va_list args)
{
    if (!out || capacity == 0)
        return false;
    out[0] = '\0';
    if (!format)
        return false;
    const int n = std::vsnprintf(out, capacity, format, args);
    out[capacity - 1] = '\0';
    // A cut message returns its full length, so only a negative result counts as failure.
    if (n < 0) {
        out[0] = '\0';
        return false;
    }
    return true;
}

size_t BuildLogLine(char* out, unsigned hour, unsigned minute, unsigned second, const char* message)
{
    static const char kClose[] = " \n";
    int stamp = std::snprintf(out, kLogLineMax + 1, "[%02u:%02u:%02u] ", hour % 100u, minute % 100u, second % 100u);
    if (stamp < 0)
        stamp = 0;
    size_t length = static_cast<size_t>(stamp);
    // The usual 11-character stamp leaves 259 - 11 - 2 = 246 characters for the message.
    const size_t room = kLogLineMax - length - (sizeof kClose - 1);
    size_t messageLength = message ? std::strlen(message) : 0;
    if (messageLength > room)
        messageLength = room;
    if (messageLength)
        std::memcpy(out + length, message, messageLength);
    length += messageLength;
    std::memcpy(out + length, kClose, sizeof kClose);
    return length + sizeof kClose - 1;
}
