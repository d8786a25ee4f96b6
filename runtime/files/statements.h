// The file statements of the language as C++ functions: each puts its arguments in order into
// an argument block and calls the driver entry of the file concerned (for a key, the key's
// file; for a THREAD file, the running thread's copy). Outcomes go to the error state
// (ERRORCODE() and friends); results are returned.
//
//   Open(DATA, AccessMode::ShareDefault);
//   Set(DATA.Key(1));
//   while (Next(DATA), ERRORCODE() == 0) { ... DATA.Record() ... }
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/files/access_mode.h"
#include "runtime/files/driver.h"

namespace mivo::files {

// Calls the driver of `file` with any operation. Used by the statements below and by callers
// that need an operation without a statement of its own.
int32_t Call(FileDescriptor& file, OpCode op, ArgBlock& args);

// --- Opening and closing ---
void Open(FileDescriptor& file, int32_t mode = AccessMode::OpenDefault);
void Share(FileDescriptor& file, int32_t mode = AccessMode::ShareDefault);
void Create(FileDescriptor& file);
void Close(FileDescriptor& file);

// --- Building keys ---
void Build(FileDescriptor& file);
void Build(KeyDescriptor& key);
// A dynamic index built from a component list, optionally with a filter.
void Build(KeyDescriptor& index, std::string_view components);
void Build(KeyDescriptor& index, std::string_view components, std::string_view filter);

// --- Positioning ---
void Set(FileDescriptor& file);
void Set(FileDescriptor& file, KeyDescriptor& key);
void Set(FileDescriptor& file, int32_t pointer);
void Set(KeyDescriptor& key);
void Set(KeyDescriptor& key, KeyDescriptor& startKey);
void Set(KeyDescriptor& key, int32_t pointer);
void Set(KeyDescriptor& key, KeyDescriptor& startKey, int32_t pointer);
void Reset(FileDescriptor& file, std::string_view position);
void Reset(KeyDescriptor& key, std::string_view position);
std::string Position(FileDescriptor& file);
std::string Position(KeyDescriptor& key);
int32_t Pointer(FileDescriptor& file);
int32_t Pointer(KeyDescriptor& key);
void Skip(FileDescriptor& file, int32_t count);

// --- Reading ---
void Next(FileDescriptor& file);
void Previous(FileDescriptor& file);
void Get(FileDescriptor& file, KeyDescriptor& key);
void Get(FileDescriptor& file, int32_t pointer);
void Get(KeyDescriptor& key, int32_t pointer);
void Get(FileDescriptor& file, int32_t pointer, uint32_t length);
void Reget(FileDescriptor& file, std::string_view position);
void Reget(KeyDescriptor& key, std::string_view position);
bool Bof(FileDescriptor& file);
bool Eof(FileDescriptor& file);

// --- Writing ---
void Add(FileDescriptor& file);
void Add(FileDescriptor& file, uint32_t length);
void Append(FileDescriptor& file);
void Append(FileDescriptor& file, uint32_t length);
void Put(FileDescriptor& file);
void Put(FileDescriptor& file, int32_t pointer);
void Put(FileDescriptor& file, int32_t pointer, uint32_t length);
void Delete(FileDescriptor& file);
void Empty(FileDescriptor& file);

// --- Locking ---
void Hold(FileDescriptor& file);
void Hold(FileDescriptor& file, int32_t seconds);
void Release(FileDescriptor& file);
void Lock(FileDescriptor& file);
void Lock(FileDescriptor& file, int32_t seconds);
void Unlock(FileDescriptor& file);
void Watch(FileDescriptor& file);

// --- Counting and asking ---
int32_t Records(FileDescriptor& file);
int32_t Records(KeyDescriptor& key);
bool Duplicate(FileDescriptor& file);
bool Duplicate(KeyDescriptor& key);
int32_t Bytes(FileDescriptor& file);
std::string Name(FileDescriptor& file);
std::string Send(FileDescriptor& file, std::string_view text);
std::string GetProperty(FileDescriptor& file, int32_t property, int32_t index = 0);
void SetProperty(FileDescriptor& file, int32_t property, std::string_view value,
                 int32_t index = 0);
std::string GetProperty(KeyDescriptor& key, int32_t property, int32_t index = 0);
void SetProperty(KeyDescriptor& key, int32_t property, std::string_view value, int32_t index = 0);

// --- Whole files ---
void Flush(FileDescriptor& file);
void Stream(FileDescriptor& file);
void NoMemo(FileDescriptor& file);
void Clear(FileDescriptor& file);
void Copy(FileDescriptor& file, std::string_view newName);
void Rename(FileDescriptor& file, std::string_view newName);
void Remove(FileDescriptor& file);
void Pack(FileDescriptor& file);

// --- BLOBs (blob: the file's memo or BLOB number, from 1) ---
int32_t BlobSize(FileDescriptor& file, int32_t blob);
// Copies up to `length` bytes of the BLOB into `data`; returns the count copied.
int32_t BlobYield(FileDescriptor& file, int32_t blob, void* data, uint32_t length);
// Replaces the BLOB's contents with `length` bytes from `data`.
void BlobTake(FileDescriptor& file, int32_t blob, const void* data, uint32_t length);
int32_t BlobGetProperty(FileDescriptor& file, int32_t blob, int32_t property);
std::string BlobSetProperty(FileDescriptor& file, int32_t blob, int32_t property,
                            std::string_view value);

// --- NULL marks of fields (field: number from 1) ---
bool Null(FileDescriptor& file, int32_t field);
void SetNull(FileDescriptor& file, int32_t field);
void SetNoNull(FileDescriptor& file, int32_t field);

// --- View access, for the view engine ---
void SetView(FileDescriptor& file);
void ResetView(FileDescriptor& file);
void Buffer(FileDescriptor& file, int32_t a, int32_t b, int32_t c, int32_t d);
void InView(FileDescriptor& file);
void EndView(FileDescriptor& file);

}  // namespace mivo::files
