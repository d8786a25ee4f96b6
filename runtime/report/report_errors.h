// The run-time errors the report engine raises (texts in runtime/window/runtime_errors.cpp).
#pragma once

namespace mivo::report {

constexpr int kEventToReportControl = 522;   // an event posted to a control of a report
constexpr int kMetafileRecordTooLarge = 523; // a picture record over 32768 words played
constexpr int kErrorOpeningPrinter = 524;    // the default printer could not be had
constexpr int kReportAlreadyOpen = 525;      // a report opened twice
constexpr int kPrintNeedsReport = 538;       // a band printed for a structure that is no report
constexpr int kEndPageNeedsReport = 539;     // a page ended for a structure that is no report

}  // namespace mivo::report
