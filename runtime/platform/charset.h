// Character sets: the program's ANSI set (Windows-1252) and the OEM set (code page 437).
#pragma once

#include <cstddef>

namespace mivo::platform {

// Converts `length` bytes in place (source and destination may be the same buffer).
void AnsiToOem(const char* from, char* to, size_t length);
void OemToAnsi(const char* from, char* to, size_t length);

// The single-character forms, for table building.
unsigned char AnsiToOemChar(unsigned char c);
unsigned char OemToAnsiChar(unsigned char c);

}  // namespace mivo::platform
