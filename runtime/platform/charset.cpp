// Conversion between the ANSI set (Windows-1252) and the OEM set (code page 437).
//
// The two 256-byte tables are built at compile time from the Unicode meaning of the upper
// half of each code page: a character that both sets have maps to its counterpart, so that
// converting there and back gives it again. The bullet (• in ANSI, ∙ in OEM) is treated as
// one character. The rest has no counterpart and maps to the closest ASCII character (letters
// lose their accents, box drawing becomes - | +, blocks become #), or to '?' when nothing is
// close. Bytes 0-127 map to themselves.
#include "runtime/platform/charset.h"

#include <array>
#include <cstdint>

namespace mivo::platform {
namespace {

using Half = std::array<char16_t, 128>;
using Fits = std::array<char, 128>;
using Table = std::array<unsigned char, 256>;

// Windows-1252, bytes 0x80-0xFF (0 = no character).
constexpr Half kAnsiUnicode = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

// Code page 437, bytes 0x80-0xFF.
constexpr Half kOemUnicode = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Stand-ins for ANSI characters that code page 437 lacks (0 where it has them).
constexpr Fits kAnsiBestFit = {
    'E', '?', ',', 0,   '"', '.', '+', '+', '^', '%', 'S', '<', 'O', '?', 'Z', '?',  // 80
    '?', '\'', '\'', '"', '"', 0,  '-', '-', '~', 'T', 's', '>', 'o', '?', 'z', 'Y',  // 90
    0,   0,   0,   0,   '?', 0,   '|', '?', '"', 'c', 0,   0,   0,   '-', 'R', '-',  // A0
    0,   0,   0,   '3', '\'', 0,  '?', 0,   ',', '1', 0,   0,   0,   0,   '?', 0,    // B0
    'A', 'A', 'A', 'A', 0,   0,   0,   0,   'E', 0,   'E', 'E', 'I', 'I', 'I', 'I',  // C0
    'D', 0,   'O', 'O', 'O', 'O', 0,   'x', 'O', 'U', 'U', 'U', 0,   'Y', '?', 0,    // D0
    0,   0,   0,   'a', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // E0
    'd', 0,   0,   0,   0,   'o', 0,   0,   'o', 0,   0,   0,   0,   'y', '?', 0,    // F0
};

// Stand-ins for OEM characters that Windows-1252 lacks (0 where it has them).
constexpr Fits kOemBestFit = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 80
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   'P', 0,    // 90
    0,   0,   0,   0,   0,   0,   0,   0,   0,   '-', 0,   0,   0,   0,   0,   0,    // A0
    '#', '#', '#', '|', '+', '+', '+', '+', '+', '+', '|', '+', '+', '+', '+', '+',  // B0
    '+', '+', '+', '+', '-', '+', '+', '+', '+', '+', '+', '+', '+', '-', '+', '+',  // C0
    '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '#', '#', '#', '#', '#',  // D0
    'a', 0,   'G', 'p', 'S', 's', 0,   't', 'F', 'T', 'O', 'd', '8', 'f', 'e', 'n',  // E0
    '=', 0,   '>', '<', '(', ')', 0,   '~', 0,   0,   0,   'v', 'n', 0,   '#', 0,    // F0
};

// Characters that count as the same although their code points differ.
constexpr char16_t Canonical(char16_t u) { return u == 0x2219 ? char16_t{0x2022} : u; }

constexpr Table BuildTable(const Half& from, const Half& to, const Fits& bestFit) {
  Table table{};
  for (int c = 0; c < 128; ++c) table[c] = static_cast<unsigned char>(c);
  for (int i = 0; i < 128; ++i) {
    unsigned char mapped = 0;
    if (from[i] != 0) {
      for (int j = 0; j < 128; ++j) {
        if (Canonical(to[j]) == Canonical(from[i])) mapped = static_cast<unsigned char>(0x80 + j);
      }
    }
    if (mapped == 0) mapped = static_cast<unsigned char>(bestFit[i] != 0 ? bestFit[i] : '?');
    table[0x80 + i] = mapped;
  }
  return table;
}

constexpr Table kAnsiToOem = BuildTable(kAnsiUnicode, kOemUnicode, kAnsiBestFit);
constexpr Table kOemToAnsi = BuildTable(kOemUnicode, kAnsiUnicode, kOemBestFit);

// The stand-in tables must name exactly the characters without counterpart.
constexpr bool BestFitsConsistent(const Table& there, const Table& back, const Fits& bestFit) {
  for (int i = 0; i < 128; ++i) {
    const bool roundTrips = back[there[0x80 + i]] == 0x80 + i;
    if (roundTrips == (bestFit[i] != 0)) return false;
  }
  return true;
}
static_assert(BestFitsConsistent(kAnsiToOem, kOemToAnsi, kAnsiBestFit));
static_assert(BestFitsConsistent(kOemToAnsi, kAnsiToOem, kOemBestFit));

}  // namespace

unsigned char AnsiToOemChar(unsigned char c) { return kAnsiToOem[c]; }
unsigned char OemToAnsiChar(unsigned char c) { return kOemToAnsi[c]; }

void AnsiToOem(const char* from, char* to, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    to[i] = static_cast<char>(kAnsiToOem[static_cast<unsigned char>(from[i])]);
  }
}

void OemToAnsi(const char* from, char* to, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    to[i] = static_cast<char>(kOemToAnsi[static_cast<unsigned char>(from[i])]);
  }
}

}  // namespace mivo::platform
