// Event codes of the window engine, their trace names and the engine's private message numbers.
//
// Codes below 0x100 concern a control ("field" events), 0x101 is the selection event and codes
// from 0x201 concern the window. Code 0 means that no event is current.
#pragma once

#include <cstdint>

namespace mivo {

namespace event {
constexpr int None = 0x00;
constexpr int Accepted = 0x01;
constexpr int NewSelection = 0x02;
constexpr int ScrollUp = 0x03;
constexpr int ScrollDown = 0x04;
constexpr int PageUp = 0x05;
constexpr int PageDown = 0x06;
constexpr int ScrollTop = 0x07;
constexpr int ScrollBottom = 0x08;
constexpr int Locate = 0x09;
constexpr int MouseUp = 0x0A;
constexpr int MouseIn = 0x0B;
constexpr int MouseOut = 0x0C;
constexpr int MouseMove = 0x0D;
constexpr int VBXevent = 0x0E;
constexpr int AlertKey = 0x0F;
constexpr int PreAlert = 0x10;
constexpr int Dragging = 0x11;
constexpr int Drag = 0x12;
constexpr int Drop = 0x13;
constexpr int ScrollDrag = 0x14;
constexpr int TabChanging = 0x15;
constexpr int Expanding = 0x16;
constexpr int Contracting = 0x17;
constexpr int Expanded = 0x18;
constexpr int Contracted = 0x19;
constexpr int Rejected = 0x1A;
constexpr int DroppingDown = 0x1B;
constexpr int DroppedDown = 0x1C;
constexpr int ScrollTrack = 0x1D;
constexpr int ColumnResize = 0x1E;
constexpr int Selected = 0x101;
constexpr int CloseWindow = 0x201;
constexpr int CloseDown = 0x202;
constexpr int OpenWindow = 0x203;
constexpr int OpenFailed = 0x204;
constexpr int LoseFocus = 0x205;
constexpr int GainFocus = 0x206;
constexpr int Suspend = 0x208;
constexpr int Resume = 0x209;
constexpr int Notify = 0x20A;
constexpr int Timer = 0x20B;
constexpr int DDErequest = 0x20C;
constexpr int DDEadvise = 0x20D;
constexpr int DDEdata = 0x20E;
constexpr int DDEexecute = 0x20F;
constexpr int DDEpoke = 0x210;
constexpr int DDEclosed = 0x211;
constexpr int Move = 0x220;
constexpr int Size = 0x221;
constexpr int Restore = 0x222;
constexpr int Maximize = 0x223;
constexpr int Iconize = 0x224;
constexpr int Completed = 0x225;
constexpr int Moved = 0x230;
constexpr int Sized = 0x231;
constexpr int Restored = 0x232;
constexpr int Maximized = 0x233;
constexpr int Iconized = 0x234;
constexpr int Docked = 0x235;
constexpr int UnDocked = 0x236;
constexpr int BuildFile = 0x240;
constexpr int BuildKey = 0x241;
constexpr int BuildDone = 0x242;
}  // namespace event

// Private message numbers: an event travels as EventMessageBase + code.
namespace engine_message {
constexpr uint32_t EventMessageBase = 0x1400;
constexpr uint32_t ThreadStart = 0x2414;   // hands a new thread its slot number
constexpr uint32_t BringToTop = 0x2415;    // bring the active window to the top
constexpr uint32_t EventRecord = 0x241B;   // carries an event record to a window's loop
}  // namespace engine_message

// The engine's trace name of an event code ("EVENT:Accepted"); nullptr for a code that is
// not in the table.
const char* EventName(int code);

// True for codes below 0x100 and the selection event: events that concern a control.
constexpr bool IsFieldEvent(int code) { return code > 0 && code <= event::Selected; }

}  // namespace mivo
