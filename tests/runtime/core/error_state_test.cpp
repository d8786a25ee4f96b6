// The error state: per thread, -1 leaves it alone, texts come from the message table.
#include "runtime/core/error_state.h"

#include <gtest/gtest.h>

#include <thread>

namespace mivo {
namespace {

TEST(ErrorState, PostReadAndLeaveAlone) {
  // The error state is per thread and tests share this thread, so a code left by an earlier test
  // is cleared first.
  ClearError();
  int file = 0;
  PostFileError(40, &file, "DATA");
  EXPECT_EQ(ERRORCODE(), 40);
  EXPECT_EQ(ERROR(), "Creates Duplicate Key");
  EXPECT_EQ(ERRORFILE(), "DATA");
  // NoReport leaves the posted code as it is; posting 0 clears both the code and its text.
  PostError(errors::NoReport);
  EXPECT_EQ(ERRORCODE(), 40);
  PostError(0);
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(ERROR(), "");
}

TEST(ErrorState, TextsKeepTheirSpelling) {
  EXPECT_EQ(ErrorText(78), "Invalid Number Of Parameters ");
  EXPECT_EQ(ErrorText(350), "Not Supported ");
  EXPECT_EQ(ErrorText(305), "Access Denied");
  EXPECT_EQ(ErrorText(12345), "Unknown Error Posted");
}

TEST(ErrorState, IsPerThread) {
  PostError(35);
  int other = -2;
  // A new thread starts at 0, and its post of 33 doesn't touch this thread's 35.
  std::thread([&] { other = ERRORCODE(); PostError(33); }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(ERRORCODE(), 35);
}

TEST(ErrorState, TranslatedTableTakesPrecedence) {
  // The source is asked first; when it returns false, ErrorText falls back to the built-in text,
  // as code 3 shows.
  SetMessageTextSource([](int code, std::string* text) {
    if (code != 2) return false;
    *text = "Datei nicht gefunden";
    return true;
  });
  EXPECT_EQ(ErrorText(2), "Datei nicht gefunden");
  EXPECT_EQ(ErrorText(3), "Path Not Found");
  SetMessageTextSource(nullptr);
}

}  // namespace
}  // namespace mivo
