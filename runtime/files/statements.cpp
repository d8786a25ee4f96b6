// The file statements: argument blocks filled in call order, handed to the file's driver entry.
#include "runtime/files/statements.h"

#include "runtime/core/error_state.h"
#include "runtime/files/driver_registry.h"
#include "runtime/files/remote_access.h"

namespace mivo::files {

namespace {

// This is for operations with no arguments. A default ArgBlock is passed, and the driver's return
// value comes back untouched: Records, Pointer and Bytes read it as a number, while Bof, Eof and
// Duplicate read it as a flag.
int32_t Run(FileDescriptor& file, OpCode op) {
  ArgBlock args;
  return Call(file, op, args);
}

// Key operations go to the driver of the key's owning file, with args.key set before the owner
// check so the driver can tell which key is meant.
int32_t RunKey(KeyDescriptor& key, OpCode op, ArgBlock& args) {
  args.key = &key;
  if (key.owner == nullptr) {
    PostError(78);  // a key without a file: nothing to call
    // This mirrors Call's fallback when there is no driver: BOF and EOF answer 1 and every other
    // operation answers 0. The driver is never reached.
    return op == OpCode::BOF || op == OpCode::EOF_ ? 1 : 0;
  }
  return Call(*key.owner, op, args);
}

// OPEN and CREATE are tried once more through a registered remote-access component when they
// end with 90 "File System Error".
void OpenOrCreate(FileDescriptor& file, OpCode op, int32_t mode) {
  // The mode travels in the block; Create always passes 0.
  ArgBlock args;
  args.mode = mode;
  Call(file, op, args);
  const ErrorState& state = CurrentErrorState();
  // The retry happens only when the first call left error 90 posted against this file's current
  // descriptor, so a 90 left over from another file does not trigger it.
  if (state.code != errors::FileSystemError || state.file != &file.Current()) return;
  const std::string remote = RemoteAccessDriverName();
  // With no component registered, the first call's error state stands as the result.
  if (remote.empty()) return;
  FileDescriptor& current = file.Current();
  // SetProperty goes through Call, so the property reaches the current descriptor's driver. The
  // Remote flag is set before the second attempt runs.
  SetProperty(current, kRemoteDriverProperty, remote);
  current.runtimeFlags |= RuntimeFlag::Remote;
  // A fresh block is used so nothing the driver wrote into the first one carries over. The retry's
  // outcome is not checked; its error state is what the caller sees.
  ArgBlock again;
  again.mode = mode;
  Call(file, op, again);
}

}  // namespace

// Everything runs against file.Current(), not file itself. The driver entry is resolved on first
// use from driverName and cached in the descriptor, so later calls skip FindDriver.
int32_t Call(FileDescriptor& file, OpCode op, ArgBlock& args) {
  FileDescriptor& current = file.Current();
  if (current.entry == nullptr) {
    DriverDescriptor* driver = FindDriver(current.driverName);
    // A driver that is found but has no entry yet leaves entry null, so the lookup is repeated on
    // the next call.
    if (driver != nullptr && driver->entry != nullptr) {
      current.driver = driver;
      current.entry = driver->entry;
    }
  }
  if (current.entry == nullptr) {
    // QUERY_VIEW answers 0 without posting an error; every other operation posts
    // UnsupportedFunction.
    if (op == OpCode::QUERY_VIEW) return 0;
    // No driver of that name, or none installed yet: no operation is supported.
    PostFileError(errors::UnsupportedFunction, &current, current.ErrorFileName());
    return op == OpCode::BOF || op == OpCode::EOF_ ? 1 : 0;
  }
  // The driver receives the current descriptor and writes any results into args, such as
  // resultText for text-returning operations.
  return current.entry(op, &current, &args);
}

// --- Opening and closing ---

void Open(FileDescriptor& file, int32_t mode) { OpenOrCreate(file, OpCode::OPEN, mode); }

// Share differs from Open only in its code, and it is never retried through remote access.
void Share(FileDescriptor& file, int32_t mode) {
  ArgBlock args;
  args.mode = mode;
  Call(file, OpCode::SHARE, args);
}

void Create(FileDescriptor& file) { OpenOrCreate(file, OpCode::CREATE, 0); }
void Close(FileDescriptor& file) { Run(file, OpCode::CLOSE); }

// --- Building keys ---

void Build(FileDescriptor& file) { Run(file, OpCode::BUILDfile); }

void Build(KeyDescriptor& key) {
  ArgBlock args;
  RunKey(key, OpCode::BUILDkey, args);
}

// The components text goes to the driver in args.text; BUILDdyn works on an index key, so the
// owner check of RunKey applies.
void Build(KeyDescriptor& index, std::string_view components) {
  ArgBlock args;
  args.text = components;
  RunKey(index, OpCode::BUILDdyn, args);
}

// The condition text travels separately in args.filter, beside the components in args.text.
void Build(KeyDescriptor& index, std::string_view components, std::string_view filter) {
  ArgBlock args;
  args.text = components;
  args.filter = filter;
  RunKey(index, OpCode::BUILDdynfilter, args);
}

// --- Positioning ---

void Set(FileDescriptor& file) { Run(file, OpCode::SETfile); }

// This goes through Call on file rather than through RunKey: the key is only an argument, and its
// owner is neither checked nor used to choose the driver.
void Set(FileDescriptor& file, KeyDescriptor& key) {
  ArgBlock args;
  args.key = &key;
  Call(file, OpCode::SETfilekey, args);
}

void Set(FileDescriptor& file, int32_t pointer) {
  ArgBlock args;
  args.pointer = pointer;
  Call(file, OpCode::SETfileptr, args);
}

void Set(KeyDescriptor& key) {
  ArgBlock args;
  RunKey(key, OpCode::SETkey, args);
}

// The key being set is args.key, through RunKey; the start key travels as args.secondKey.
void Set(KeyDescriptor& key, KeyDescriptor& startKey) {
  ArgBlock args;
  args.secondKey = &startKey;
  RunKey(key, OpCode::SETkeykey, args);
}

void Set(KeyDescriptor& key, int32_t pointer) {
  ArgBlock args;
  args.pointer = pointer;
  RunKey(key, OpCode::SETkeyptr, args);
}

// Both the start key and the pointer are handed on, under the combined SETkeykeyptr code.
void Set(KeyDescriptor& key, KeyDescriptor& startKey, int32_t pointer) {
  ArgBlock args;
  args.secondKey = &startKey;
  args.pointer = pointer;
  RunKey(key, OpCode::SETkeykeyptr, args);
}

void Reset(FileDescriptor& file, std::string_view position) {
  ArgBlock args;
  args.text = position;
  Call(file, OpCode::RESETfile, args);
}

void Reset(KeyDescriptor& key, std::string_view position) {
  ArgBlock args;
  args.text = position;
  RunKey(key, OpCode::RESETkey, args);
}

// The text is whatever the driver left in resultText. When Call returns early for lack of a
// driver, it stays empty.
std::string Position(FileDescriptor& file) {
  ArgBlock args;
  Call(file, OpCode::POSITIONfile, args);
  return std::move(args.resultText);
}

std::string Position(KeyDescriptor& key) {
  ArgBlock args;
  RunKey(key, OpCode::POSITIONkey, args);
  return std::move(args.resultText);
}

// The pointer is the driver's return value itself, 0 when there is no driver.
int32_t Pointer(FileDescriptor& file) { return Run(file, OpCode::POINTERfile); }

int32_t Pointer(KeyDescriptor& key) {
  ArgBlock args;
  return RunKey(key, OpCode::POINTERkey, args);
}

// The count goes in args.count for the driver to interpret.
void Skip(FileDescriptor& file, int32_t count) {
  ArgBlock args;
  args.count = count;
  Call(file, OpCode::SKIP, args);
}

// --- Reading ---

void Next(FileDescriptor& file) { Run(file, OpCode::NEXT); }
void Previous(FileDescriptor& file) { Run(file, OpCode::PREVIOUS); }

void Get(FileDescriptor& file, KeyDescriptor& key) {
  ArgBlock args;
  args.key = &key;
  Call(file, OpCode::GETfilekey, args);
}

void Get(FileDescriptor& file, int32_t pointer) {
  ArgBlock args;
  args.pointer = pointer;
  Call(file, OpCode::GETfileptr, args);
}

void Get(KeyDescriptor& key, int32_t pointer) {
  ArgBlock args;
  args.pointer = pointer;
  RunKey(key, OpCode::GETkeyptr, args);
}

// Passing a length selects a separate code, GETfileptrlen, rather than a flag on GETfileptr.
void Get(FileDescriptor& file, int32_t pointer, uint32_t length) {
  ArgBlock args;
  args.pointer = pointer;
  args.length = length;
  Call(file, OpCode::GETfileptrlen, args);
}

void Reget(FileDescriptor& file, std::string_view position) {
  ArgBlock args;
  args.text = position;
  Call(file, OpCode::REGETfile, args);
}

void Reget(KeyDescriptor& key, std::string_view position) {
  ArgBlock args;
  args.text = position;
  RunKey(key, OpCode::REGETkey, args);
}

// Any nonzero return counts as true. With no driver, Call returns 1, so both Bof and Eof report
// true.
bool Bof(FileDescriptor& file) { return Run(file, OpCode::BOF) != 0; }
bool Eof(FileDescriptor& file) { return Run(file, OpCode::EOF_) != 0; }

// --- Writing ---

void Add(FileDescriptor& file) { Run(file, OpCode::ADD); }

// The length overloads use their own codes, ADDfilelen and APPENDlen, and carry the length in
// args.length.
void Add(FileDescriptor& file, uint32_t length) {
  ArgBlock args;
  args.length = length;
  Call(file, OpCode::ADDfilelen, args);
}

void Append(FileDescriptor& file) { Run(file, OpCode::APPEND); }

void Append(FileDescriptor& file, uint32_t length) {
  ArgBlock args;
  args.length = length;
  Call(file, OpCode::APPENDlen, args);
}

void Put(FileDescriptor& file) { Run(file, OpCode::PUT); }

void Put(FileDescriptor& file, int32_t pointer) {
  ArgBlock args;
  args.pointer = pointer;
  Call(file, OpCode::PUTfileptr, args);
}

void Put(FileDescriptor& file, int32_t pointer, uint32_t length) {
  ArgBlock args;
  args.pointer = pointer;
  args.length = length;
  Call(file, OpCode::PUTfileptrlen, args);
}

void Delete(FileDescriptor& file) { Run(file, OpCode::DELETE); }
void Empty(FileDescriptor& file) { Run(file, OpCode::EMPTY); }

// --- Locking ---

void Hold(FileDescriptor& file) { Run(file, OpCode::HOLDfile); }

// The timed forms of Hold and Lock carry the seconds in args.seconds under separate codes.
void Hold(FileDescriptor& file, int32_t seconds) {
  ArgBlock args;
  args.seconds = seconds;
  Call(file, OpCode::HOLDfilesec, args);
}

void Release(FileDescriptor& file) { Run(file, OpCode::RELEASE); }
void Lock(FileDescriptor& file) { Run(file, OpCode::LOCKfile); }

void Lock(FileDescriptor& file, int32_t seconds) {
  ArgBlock args;
  args.seconds = seconds;
  Call(file, OpCode::LOCKfilesec, args);
}

void Unlock(FileDescriptor& file) { Run(file, OpCode::UNLOCK); }
void Watch(FileDescriptor& file) { Run(file, OpCode::WATCH); }

// --- Counting and asking ---

int32_t Records(FileDescriptor& file) { return Run(file, OpCode::RECORDSfile); }

int32_t Records(KeyDescriptor& key) {
  ArgBlock args;
  return RunKey(key, OpCode::RECORDSkey, args);
}

// Duplicate is nonzero-as-true, for both the file form and the key form.
bool Duplicate(FileDescriptor& file) { return Run(file, OpCode::DUPLICATE) != 0; }

bool Duplicate(KeyDescriptor& key) {
  ArgBlock args;
  return RunKey(key, OpCode::DUPLICATEkey, args) != 0;
}

int32_t Bytes(FileDescriptor& file) { return Run(file, OpCode::BYTES); }

std::string Name(FileDescriptor& file) {
  ArgBlock args;
  Call(file, OpCode::NAME, args);
  return std::move(args.resultText);
}

// Send both passes a text (args.text) and returns the driver's reply (resultText).
std::string Send(FileDescriptor& file, std::string_view text) {
  ArgBlock args;
  args.text = text;
  Call(file, OpCode::SEND, args);
  return std::move(args.resultText);
}

// The property number and index go in args; the value comes back as text.
std::string GetProperty(FileDescriptor& file, int32_t property, int32_t index) {
  ArgBlock args;
  args.property = property;
  args.index = index;
  Call(file, OpCode::GET_PROPERTY, args);
  return std::move(args.resultText);
}

// OpenOrCreate also uses this to name the remote driver before its retry.
void SetProperty(FileDescriptor& file, int32_t property, std::string_view value, int32_t index) {
  ArgBlock args;
  args.property = property;
  args.text = value;
  args.index = index;
  Call(file, OpCode::SET_PROPERTY, args);
}

std::string GetProperty(KeyDescriptor& key, int32_t property, int32_t index) {
  ArgBlock args;
  args.property = property;
  args.index = index;
  RunKey(key, OpCode::GETPROPERTYkey, args);
  return std::move(args.resultText);
}

void SetProperty(KeyDescriptor& key, int32_t property, std::string_view value, int32_t index) {
  ArgBlock args;
  args.property = property;
  args.text = value;
  args.index = index;
  RunKey(key, OpCode::SETPROPERTYkey, args);
}

// --- Whole files ---

void Flush(FileDescriptor& file) { Run(file, OpCode::FLUSH); }
void Stream(FileDescriptor& file) { Run(file, OpCode::STREAM); }
void NoMemo(FileDescriptor& file) { Run(file, OpCode::NOMEMO); }
void Clear(FileDescriptor& file) { Run(file, OpCode::CLEAR); }

void Copy(FileDescriptor& file, std::string_view newName) {
  ArgBlock args;
  args.text = newName;
  Call(file, OpCode::COPY, args);
}

void Rename(FileDescriptor& file, std::string_view newName) {
  ArgBlock args;
  args.text = newName;
  Call(file, OpCode::RENAME, args);
}

void Remove(FileDescriptor& file) { Run(file, OpCode::REMOVE); }
void Pack(FileDescriptor& file) { Run(file, OpCode::PACK); }

// --- BLOBs ---

int32_t BlobSize(FileDescriptor& file, int32_t blob) {
  // The BLOB number travels in args.blob, and its size is the driver's return value.
  ArgBlock args;
  args.blob = blob;
  return Call(file, OpCode::BLOB_SIZE, args);
}

// The caller owns data and its length; the driver's return value is passed back unchanged.
int32_t BlobYield(FileDescriptor& file, int32_t blob, void* data, uint32_t length) {
  ArgBlock args;
  args.blob = blob;
  args.data = data;
  args.length = length;
  return Call(file, OpCode::BLOB_YIELD, args);
}

void BlobTake(FileDescriptor& file, int32_t blob, const void* data, uint32_t length) {
  ArgBlock args;
  args.blob = blob;
  args.data = const_cast<void*>(data);  // read only by the driver
  args.length = length;
  Call(file, OpCode::BLOB_TAKE, args);
}

// The BLOB property getter returns an integer from the driver's return value, whereas
// BlobSetProperty returns text (BLOB_SET_PROP is in ReturnsText).
int32_t BlobGetProperty(FileDescriptor& file, int32_t blob, int32_t property) {
  ArgBlock args;
  args.blob = blob;
  args.property = property;
  return Call(file, OpCode::BLOB_GET_PROP, args);
}

std::string BlobSetProperty(FileDescriptor& file, int32_t blob, int32_t property,
                            std::string_view value) {
  ArgBlock args;
  args.blob = blob;
  args.property = property;
  args.text = value;
  Call(file, OpCode::BLOB_SET_PROP, args);
  return std::move(args.resultText);
}

// --- NULL marks ---

bool Null(FileDescriptor& file, int32_t field) {
  // The NULL-mark operations reuse args.blob to carry the field number; Null treats a nonzero
  // return as true.
  ArgBlock args;
  args.blob = field;
  return Call(file, OpCode::NULL_, args) != 0;
}

void SetNull(FileDescriptor& file, int32_t field) {
  ArgBlock args;
  args.blob = field;
  Call(file, OpCode::SETNULL, args);
}

void SetNoNull(FileDescriptor& file, int32_t field) {
  ArgBlock args;
  args.blob = field;
  Call(file, OpCode::SETNONULL, args);
}

// --- View access ---

void SetView(FileDescriptor& file) { Run(file, OpCode::SETview); }
void ResetView(FileDescriptor& file) { Run(file, OpCode::RESETviewfile); }

// The four numbers are placed in args.numbers[0..3] in argument order; their meaning is left to
// the driver.
void Buffer(FileDescriptor& file, int32_t a, int32_t b, int32_t c, int32_t d) {
  ArgBlock args;
  args.numbers[0] = a;
  args.numbers[1] = b;
  args.numbers[2] = c;
  args.numbers[3] = d;
  Call(file, OpCode::BUFFER, args);
}

void InView(FileDescriptor& file) { Run(file, OpCode::INVIEW); }
void EndView(FileDescriptor& file) { Run(file, OpCode::ENDVIEW); }

}  // namespace mivo::files
