// Tests of the ANSI (Windows-1252) <-> OEM (code page 437) conversion.
#include "runtime/platform/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace mivo::platform {
namespace {

// Each pair must convert in both directions; the label only names the pair in a failure message.
TEST(CharsetTest, KnownPairsGoBothWays) {
  struct Pair {
    unsigned char ansi;
    unsigned char oem;
    const char* what;
  };
  const Pair pairs[] = {
      {0xE9, 0x82, "e acute"},     {0xC4, 0x8E, "A diaeresis"}, {0xA3, 0x9C, "pound"},
      {0xC7, 0x80, "C cedilla"},   {0xFC, 0x81, "u diaeresis"}, {0xDF, 0xE1, "sharp s"},
      {0xF1, 0xA4, "n tilde"},     {0xD1, 0xA5, "N tilde"},     {0xB0, 0xF8, "degree"},
      {0xB5, 0xE6, "micro"},       {0xA0, 0xFF, "no-break space"}, {0x83, 0x9F, "florin"},
      {0xBF, 0xA8, "inverted ?"},  {0xAB, 0xAE, "left guillemet"}, {0xFF, 0x98, "y diaeresis"},
      {0xB7, 0xFA, "middle dot"},  {0x95, 0xF9, "bullet"},      {0xF7, 0xF6, "division"},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(AnsiToOemChar(p.ansi), p.oem) << p.what;
    EXPECT_EQ(OemToAnsiChar(p.oem), p.ansi) << p.what;
  }
}

// Bytes with no counterpart in the other set map to a printable ASCII character instead, so these
// do not convert back.
TEST(CharsetTest, CharactersWithoutCounterpartGetStandIns) {
  struct Fit {
    unsigned char from;
    unsigned char to;
  };
  const Fit ansi_to_oem[] = {{0xC0, 'A'}, {0xC3, 'A'}, {0xE3, 'a'}, {0xD8, 'O'},
                             {0x80, 'E'}, {0x93, '"'}, {0x96, '-'}, {0x81, '?'}};
  for (const Fit& f : ansi_to_oem) EXPECT_EQ(AnsiToOemChar(f.from), f.to) << int(f.from);
  const Fit oem_to_ansi[] = {{0xC4, '-'}, {0xB3, '|'}, {0xC5, '+'}, {0xDB, '#'},
                             {0xE0, 'a'}, {0xE3, 'p'}, {0x9E, 'P'}};
  for (const Fit& f : oem_to_ansi) EXPECT_EQ(OemToAnsiChar(f.from), f.to) << int(f.from);
}

TEST(CharsetTest, RoundTripsExactlyTheSharedCharacters) {
  // 54 characters of each upper half exist in both sets, and the bullet counts as one.
  int ansi_round_trips = 0;
  int oem_round_trips = 0;
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    // The lower 128 bytes pass through both ways unchanged.
    if (c < 128) {
      EXPECT_EQ(AnsiToOemChar(byte), byte);
      EXPECT_EQ(OemToAnsiChar(byte), byte);
      continue;
    }
    // An upper-half byte either survives the trip there and back or maps into printable ASCII 32
    // to 126. The test allows no third outcome.
    const unsigned char oem = AnsiToOemChar(byte);
    if (OemToAnsiChar(oem) == byte) {
      ++ansi_round_trips;
    } else {
      EXPECT_TRUE(oem >= 32 && oem < 127) << "ANSI " << c << " maps to " << int(oem);
    }
    const unsigned char ansi = OemToAnsiChar(byte);
    if (AnsiToOemChar(ansi) == byte) {
      ++oem_round_trips;
    } else {
      EXPECT_TRUE(ansi >= 32 && ansi < 127) << "OEM " << c << " maps to " << int(ansi);
    }
  }
  // Each direction is held to 55 round trips, so a change to either table that drops or adds a
  // shared character fails here.
  EXPECT_EQ(ansi_round_trips, 55);
  EXPECT_EQ(oem_round_trips, 55);
}

TEST(CharsetTest, BufferConversionWorksInPlace) {
  // The literal is split before 5 so that the escape ends there and 5 is not read as another hex
  // digit.
  std::string text = "Caf\xE9 M\xFCller \xA3" "5";
  const std::string original = text;
  // Source and destination are the same buffer, so AnsiToOem must work with overlapping pointers;
  // the way back uses a separate one.
  AnsiToOem(text.data(), text.data(), text.size());
  EXPECT_EQ(text, "Caf\x82 M\x81ller \x9C" "5");
  std::string back(text.size(), '\0');
  OemToAnsi(text.data(), back.data(), back.size());
  EXPECT_EQ(back, original);
}

}  // namespace
}  // namespace mivo::platform
