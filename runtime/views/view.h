// A VIEW: a read-mostly cursor over a primary file and the files joined to it, in an order
// and under a filter that can change at run time. It presents the operation interface of a
// file: its descriptor's entry is the view engine's, so the file statements work on it.
//
//   View view(std::move(declaration));
//   Open(view);                                         // after the files are open
//   SetProperty(view, kViewOrderProperty, "-DAT:RATE, UPPER(DAT:COMPANY)");
//   SetProperty(view, kViewFilterProperty, "DAT:RATE >= 10");
//   SetView(view);
//   while (Next(view), ERRORCODE() == 0) { ... the files' record buffers ... }
//   Close(view);
//
// The view accepts OPEN, CLOSE, SETview (SetView(view, n) positions by the current buffer's
// first n order values), RESETviewfile, NEXT, PREVIOUS, SKIP, POSITIONfile, RESETfile,
// REGETfile, GETfileptr, RECORDSfile, PUT, DELETE, HOLDfile, HOLDfilesec, RELEASE, WATCH,
// FLUSH, BUFFER, SET_PROPERTY and GET_PROPERTY; any other code fails with 80. A filter or
// order that does not compile fails with 800 "Invalid Expression", the compiler's message
// (naming the column) in FILEERROR(); the view then has no filter, or the order items before
// the faulty one.
#pragma once

#include <cstdint>

#include "runtime/files/driver.h"
#include "runtime/views/candidate_source.h"
#include "runtime/views/view_declaration.h"

namespace mivo::views {

// View properties (SET_PROPERTY / GET_PROPERTY).
constexpr int32_t kViewFilterProperty = 31928;     // the filter text
constexpr int32_t kViewOrderProperty = 31974;      // the order text
// Records the ordered buffer holds in memory before it writes a sorted run to a temporary
// file (0, the default: as many as fit in 32 MiB).
constexpr int32_t kViewRunLimitProperty = 29509;
constexpr int32_t kViewRecordsReadProperty = 29477;       // primary records read since the
                                                          // cursor was last rebuilt
constexpr int32_t kViewRecordsDeliveredProperty = 29478;  // records delivered since then
constexpr int32_t kViewTraceIntoFilesProperty = 29479;    // the TraceIntoFiles flag

class View {
 public:
  explicit View(ViewDeclaration declaration);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  files::FileDescriptor& Descriptor() { return descriptor_; }
  operator files::FileDescriptor&() { return descriptor_; }  // NOLINT: statements take files
  const ViewDeclaration& Declaration() const { return declaration_; }
  files::FileDescriptor& Primary() const { return declaration_.Primary(); }

  // The view that owns a descriptor, or null.
  static View* Of(const files::FileDescriptor& descriptor);

  // Restricts the records the view reads to a source's candidates (null: no restriction),
  // from the next build of its cursor. The filter still decides; the source must stay alive
  // while it is set.
  void SetCandidateSource(CandidateSource* source) { candidates_ = source; }
  CandidateSource* Candidates() const { return candidates_; }

 private:
  ViewDeclaration declaration_;
  files::FileDescriptor descriptor_;
  CandidateSource* candidates_ = nullptr;
};

// The view engine's driver descriptor ("VIEW") and entry.
files::DriverDescriptor& ViewDriverDescriptor();
int32_t ViewEntry(files::OpCode op, files::FileDescriptor* view, files::ArgBlock* args);

// SET(view, n): before the first record in the current order whose first n order values
// (n clipped to the number of order items) are not below those of the record buffers now.
void SetView(View& view, int32_t items = 0);

}  // namespace mivo::views
