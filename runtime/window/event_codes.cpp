// Trace names of the event codes.
#include "runtime/window/event_codes.h"

namespace mivo {
namespace {
// Pairs an event code with its trace name; the names are string literals, so the pointers handed
// out stay valid for the whole run.
struct EventNameEntry {
  int code;
  const char* name;
};
// Codes with no entry have no trace name, for example 0 (no current event), 0x1F to 0x100 and
// 0x207. The table is written in ascending code order, but the lookup below does not depend on
// that order.
constexpr EventNameEntry kEventNames[] = {
    {0x01, "EVENT:Accepted"},     {0x02, "EVENT:NewSelection"}, {0x03, "EVENT:ScrollUp"},
    {0x04, "EVENT:ScrollDown"},   {0x05, "EVENT:PageUp"},       {0x06, "EVENT:PageDown"},
    {0x07, "EVENT:ScrollTop"},    {0x08, "EVENT:ScrollBottom"}, {0x09, "EVENT:Locate"},
    {0x0A, "EVENT:MouseUp"},      {0x0B, "EVENT:MouseIn"},      {0x0C, "EVENT:MouseOut"},
    {0x0D, "EVENT:MouseMove"},    {0x0E, "EVENT:VBXevent"},     {0x0F, "EVENT:AlertKey"},
    {0x10, "EVENT:PreAlert"},     {0x11, "EVENT:Dragging"},     {0x12, "EVENT:Drag"},
    {0x13, "EVENT:Drop"},         {0x14, "EVENT:ScrollDrag"},   {0x15, "EVENT:TabChanging"},
    {0x16, "EVENT:Expanding"},    {0x17, "EVENT:Contracting"},  {0x18, "EVENT:Expanded"},
    {0x19, "EVENT:Contracted"},   {0x1A, "EVENT:Rejected"},     {0x1B, "EVENT:DroppingDown"},
    {0x1C, "EVENT:DroppedDown"},  {0x1D, "EVENT:ScrollTrack"},  {0x1E, "EVENT:ColumnResize"},
    {0x101, "EVENT:Selected"},    {0x201, "EVENT:CloseWindow"}, {0x202, "EVENT:CloseDown"},
    {0x203, "EVENT:OpenWindow"},  {0x204, "EVENT:OpenFailed"},  {0x205, "EVENT:LoseFocus"},
    {0x206, "EVENT:GainFocus"},   {0x208, "EVENT:Suspend"},     {0x209, "EVENT:Resume"},
    {0x20A, "EVENT:Notify"},      {0x20B, "EVENT:Timer"},       {0x20C, "EVENT:DDErequest"},
    {0x20D, "EVENT:DDEadvise"},   {0x20E, "EVENT:DDEdata"},     {0x20F, "EVENT:DDEexecute"},
    {0x210, "EVENT:DDEpoke"},     {0x211, "EVENT:DDEclosed"},   {0x220, "EVENT:Move"},
    {0x221, "EVENT:Size"},        {0x222, "EVENT:Restore"},     {0x223, "EVENT:Maximize"},
    {0x224, "EVENT:Iconize"},     {0x225, "EVENT:Completed"},   {0x230, "EVENT:Moved"},
    {0x231, "EVENT:Sized"},       {0x232, "EVENT:Restored"},    {0x233, "EVENT:Maximized"},
    {0x234, "EVENT:Iconized"},    {0x235, "EVENT:Docked"},      {0x236, "EVENT:UnDocked"},
    {0x240, "EVENT:BuildFile"},   {0x241, "EVENT:BuildKey"},    {0x242, "EVENT:BuildDone"},
};
}  // namespace

// Scans the table from the start and returns the first entry whose code matches. For example,
// 0x20B gives "EVENT:Timer" and 0x207 gives nullptr.
const char* EventName(int code) {
  for (const auto& entry : kEventNames) {
    if (entry.code == code) return entry.name;
  }
  // Callers must check for nullptr before printing the name.
  return nullptr;
}

}  // namespace mivo
