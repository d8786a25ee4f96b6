// The trace log behind the WMK driver's program-wide trace hook (wmk_driver.h): the driver
// keeps each instance's settings and first-line flag, and hands every traced operation to
// WriteTraceEvent, which formats it and appends it to the trace file named in the settings.
//   SetTraceHook(&trace::WriteTraceEvent);
#pragma once

namespace mivo::wmk {
struct TraceEvent;
}

namespace mivo::wmk::trace {

// Writes the trace of one operation. Trace files stay open, one per name, shared by all
// instances that trace into them; safe to call from several threads.
void WriteTraceEvent(const TraceEvent& event);

}  // namespace mivo::wmk::trace
