// Access modes of OPEN and SHARE: one number whose two low bits give the access wanted
// (0 read only, 1 or 2 writing allowed) and whose bits 0x10 and 0x20 deny other users all
// access or writing.
#pragma once

#include <cstdint>

namespace mivo::files {

namespace AccessMode {
constexpr int32_t ReadOnly = 0x00;
constexpr int32_t WriteOnly = 0x01;
constexpr int32_t ReadWrite = 0x02;
constexpr int32_t DenyAll = 0x10;
constexpr int32_t DenyWrite = 0x20;
constexpr int32_t DenyRead = 0x30;
constexpr int32_t DenyNone = 0x40;
// OPEN without a mode: read and write, others may only read. SHARE without a mode: read and
// write, others denied nothing.
constexpr int32_t OpenDefault = ReadWrite | DenyWrite;
constexpr int32_t ShareDefault = ReadWrite | DenyNone;
}  // namespace AccessMode

// Writing is allowed when the mode modulo 4 is not 0.
constexpr bool MayWrite(int32_t mode) { return (mode & 0x03) != 0; }
// Others are denied something when bit 0x10 or 0x20 is set.
constexpr bool IsExclusive(int32_t mode) { return (mode & 0x30) != 0; }
// Others may write too (nothing denied): every operation must lock.
constexpr bool IsShared(int32_t mode) { return (mode & 0x30) == 0; }
// Others are denied writing only.
constexpr bool DeniesWriteOnly(int32_t mode) { return (mode & 0x30) == 0x20; }

}  // namespace mivo::files
