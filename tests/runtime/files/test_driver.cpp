// The in-memory test driver: a small but real record store behind the driver interface.
#include "tests/runtime/files/test_driver.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "runtime/files/access_mode.h"
#include "runtime/files/driver_registry.h"

namespace mivo::files::testing {

namespace {

// Builds the string that SETkey sorts by. It joins each key component's field bytes in order. A
// negative component means the field at its absolute index with every byte complemented, so a
// plain string comparison runs in reverse for that part. For example, 'A' (0x41) becomes 0xBE.
// With NoCase, the bytes are upper-cased before that complement.
std::string KeyValue(const FileDescriptor& file, const KeyDescriptor& key, const std::string& record) {
  std::string value;
  for (int32_t component : key.components) {
    const FieldDescriptor& field = file.FieldAt(component < 0 ? -component : component);
    std::string part = record.substr(field.offset, field.size);
    if (key.Has(KeyAttr::NoCase)) {
      for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (component < 0) {
      for (char& c : part) c = static_cast<char>(~static_cast<unsigned char>(c));
    }
    value += part;
  }
  return value;
}

// Each instance keeps its own open flag, mode, current record number (1-based, 0 for none), browse
// order and position. The records themselves live in TestState().tables under name_, so instances
// of the same name see one table.
class TestInstance : public DriverInstance {
 public:
  explicit TestInstance(FileDescriptor& file) : file_(file), name_(file.ErrorFileName()) {}
  // The shared counter is bumped under the state mutex, so tests can compare instancesCreated with
  // instancesDiscarded after threads end.
  ~TestInstance() override {
    std::lock_guard lock(TestState().mutex);
    ++TestState().instancesDiscarded;
  }

  bool IsOpen() const override { return open_; }

  // The call is logged before any refusal, so refused calls also appear in the call log. After
  // SEND "CORRUPT", every op but CLOSE and NAME fails with 90.
  int PreCheck(OpCode op, ArgBlock& args) override {
    Record(op, args);
    if (corrupt_ && op != OpCode::CLOSE && op != OpCode::NAME) {
      args.driverErrorText = "Possible data corruption in file 1";
      return 90;
    }
    return 0;
  }

  int Run(OpCode op, ArgBlock& args) override {
    // With SkipPreCheck set, Run logs the call itself.
    if (file_.runtimeFlags & RuntimeFlag::SkipPreCheck) Record(op, args);
    TestDriverState& state = TestState();
    {
      std::lock_guard lock(state.mutex);
      // An injected failure is used once: it is erased and returned before any table or instance
      // state changes.
      if (auto it = state.failRun.find(op); it != state.failRun.end()) {
        const int error = it->second;
        state.failRun.erase(it);
        return error;
      }
    }
    std::lock_guard lock(state.mutex);
    auto table = state.tables.find(name_);
    switch (op) {
      case OpCode::OPEN:
      case OpCode::SHARE:
        // OPEN and SHARE fail with 52 when already open. A missing table gives 2 unless the file
        // has the Create attribute, in which case an empty table is made.
        if (open_) return 52;
        if (table == state.tables.end()) {
          if ((file_.attributes & FileAttr::Create) == 0) return 2;
          state.tables[name_];
        }
        open_ = true;
        mode_ = args.mode;
        return 0;
      case OpCode::CREATE:
        // CREATE empties an existing table or makes a new one, whether or not the instance is
        // open.
        state.tables[name_].clear();
        return 0;
      case OpCode::CLOSE:
        open_ = false;
        return 0;
      case OpCode::NAME:
        args.resultText = name_;
        return 0;
      case OpCode::SEND:
        if (args.text == "CORRUPT") corrupt_ = true;
        args.resultText = "echo:" + std::string(args.text);
        return 0;
      case OpCode::SET_PROPERTY:
        properties_[args.property] = std::string(args.text);
        return 0;
      case OpCode::GET_PROPERTY:
        args.resultText = properties_[args.property];
        return 0;
      case OpCode::REMOVE:
        state.tables.erase(name_);
        return 0;
      default:
        break;
    }
    // Every op below needs an open instance and returns 37 otherwise.
    if (!open_) return 37;
    std::vector<std::string>& records = table->second;
    const int32_t count = static_cast<int32_t>(records.size());
    switch (op) {
      case OpCode::ADD:
      case OpCode::APPEND:
        // ADD is refused with 5 unless the open mode allows writing. The buffer is appended and
        // becomes current, so the third record leaves current_ at 3.
        if (!MayWrite(mode_)) return 5;
        records.emplace_back(reinterpret_cast<const char*>(file_.record), file_.recordSize);
        current_ = static_cast<int32_t>(records.size());
        return 0;
      case OpCode::SETfile:
        order_.clear();
        // The order is a snapshot of record numbers 1..count. Position 0 means before the first
        // entry, so records added after SET are not browsed.
        for (int32_t i = 1; i <= count; ++i) order_.push_back(i);
        position_ = 0;
        return 0;
      case OpCode::SETkey: {
        const KeyDescriptor& key = file_.Key(args.keyNumber);
        order_.clear();
        for (int32_t i = 1; i <= count; ++i) order_.push_back(i);
        // A stable sort keeps duplicate keys in record order. KeyValue is recomputed for every
        // comparison.
        std::stable_sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
          return KeyValue(file_, key, records[a - 1]) < KeyValue(file_, key, records[b - 1]);
        });
        position_ = 0;
        return 0;
      }
      case OpCode::NEXT:
      case OpCode::PREVIOUS: {
        // From position 0, NEXT starts at the first entry and PREVIOUS at the last. Otherwise the
        // position steps by one. With 3 entries at position 3, NEXT gives at = 4, so it returns 33
        // and the position stays 3.
        if (order_.empty() && position_ == 0) return 33;
        const int32_t size = static_cast<int32_t>(order_.size());
        int32_t at = position_ == 0 ? (op == OpCode::NEXT ? 1 : size)
                                    : position_ + (op == OpCode::NEXT ? 1 : -1);
        if (at < 1 || at > size) return 33;
        position_ = at;
        return Fetch(records, order_[static_cast<size_t>(at - 1)]);
      }
      case OpCode::GETfileptr:
        // Pointers are 1-based and must lie in 1..count; anything else gives 35.
        if (args.pointer < 1 || args.pointer > count) return 35;
        return Fetch(records, args.pointer);
      case OpCode::RECORDSfile:
      case OpCode::RECORDSkey:
        args.value = count;
        return 0;
      case OpCode::POINTERfile:
        args.value = current_;
        return 0;
      case OpCode::POSITIONfile: {
        // current_ is encoded as 4 big-endian bytes, which REGETfile decodes. For example, 258
        // gives 00 00 01 02.
        const auto n = static_cast<uint32_t>(current_);
        const char bytes[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                               static_cast<char>(n >> 8), static_cast<char>(n)};
        args.resultText.assign(bytes, 4);
        return 0;
      }
      case OpCode::REGETfile: {
        if (args.text.size() != 4) return 35;
        uint32_t n = 0;
        // Big-endian decode: 00 00 01 02 gives 258. A number outside 1..count gives 35.
        for (char c : args.text) n = (n << 8) | static_cast<unsigned char>(c);
        if (n < 1 || n > static_cast<uint32_t>(count)) return 35;
        return Fetch(records, static_cast<int32_t>(n));
      }
      case OpCode::PUT:
        // PUT overwrites the current record in place and needs a current record (33 otherwise).
        if (current_ < 1 || current_ > count) return 33;
        records[static_cast<size_t>(current_ - 1)].assign(reinterpret_cast<const char*>(file_.record),
                                                          file_.recordSize);
        return 0;
      case OpCode::DELETE:
        if (current_ < 1 || current_ > count) return 33;
        // Erasing moves every later record down one number. current_ becomes 0, so another PUT or
        // DELETE needs a fresh fetch first.
        records.erase(records.begin() + (current_ - 1));
        current_ = 0;
        return 0;
      case OpCode::BOF:
        // BOF is true before the first fetch or on the first entry. EOF is true once the position
        // reaches the order's size, which includes an empty order.
        args.value = position_ <= 1 ? 1 : 0;
        return 0;
      case OpCode::EOF_:
        args.value = position_ >= static_cast<int32_t>(order_.size()) ? 1 : 0;
        return 0;
      case OpCode::BYTES:
        // For example, 50 records of 224 bytes gives 11200.
        args.value = count * static_cast<int32_t>(file_.recordSize);
        return 0;
      case OpCode::LOGOUT:
        // LOGOUT takes a copy of the table, and ROLLBACK puts that copy back over the records.
        saved_ = records;
        return 0;
      case OpCode::ROLLBACK:
        records = saved_;
        return 0;
      default:
        return 0;
    }
  }

  bool Tracing() const override { return TestState().tracing; }

  void Trace(OpCode op, const ArgBlock&, int error, std::chrono::steady_clock::duration) override {
    std::lock_guard lock(TestState().mutex);
    TestState().traceLines.push_back(std::string(OpCodeName(op)) + "(" + file_.label + ") " +
                                     std::to_string(error));
  }

  // Unlike failRun, this is not cleared after use: every PostStep of postStepOp gives
  // postStepError.
  int PostStep(OpCode op, ArgBlock&, int) override {
    std::lock_guard lock(TestState().mutex);
    return op == TestState().postStepOp ? TestState().postStepError : 0;
  }

 private:
  // The caller has already checked that number is in 1..count. Exactly recordSize bytes go into
  // the file's buffer.
  int Fetch(const std::vector<std::string>& records, int32_t number) {
    std::memcpy(file_.record, records[static_cast<size_t>(number - 1)].data(), file_.recordSize);
    current_ = number;
    return 0;
  }

  void Record(OpCode op, const ArgBlock& args) {
    RecordedCall call;
    call.op = op;
    call.file = &file_;
    call.instance = this;
    call.wasOpen = open_;
    call.keyNumber = args.keyNumber;
    // This is 0 when the call carries no second key.
    call.secondKeyNumber = args.secondKey != nullptr ? args.secondKey->number : 0;
    call.mode = args.mode;
    call.pointer = args.pointer;
    call.seconds = args.seconds;
    call.count = args.count;
    call.property = args.property;
    call.index = args.index;
    call.blob = args.blob;
    call.length = args.length;
    call.text = std::string(args.text);
    call.filter = std::string(args.filter);
    std::lock_guard lock(TestState().mutex);
    TestState().calls.push_back(call);
  }

  FileDescriptor& file_;
  std::string name_;
  bool open_ = false;
  bool corrupt_ = false;
  int32_t mode_ = 0;
  int32_t current_ = 0;
  int32_t position_ = 0;
  std::vector<int32_t> order_;
  std::vector<std::string> saved_;
  std::map<int32_t, std::string> properties_;
};

class TestFileDriver : public FileDriver {
 public:
  // An injected creation failure is used once. instancesCreated counts only instances actually
  // made.
  int CreateInstance(FileDescriptor& file, std::unique_ptr<DriverInstance>* instance) override {
    TestDriverState& state = TestState();
    {
      std::lock_guard lock(state.mutex);
      if (state.failCreate != 0) {
        const int error = state.failCreate;
        state.failCreate = 0;
        return error;
      }
      ++state.instancesCreated;
    }
    *instance = std::make_unique<TestInstance>(file);
    return 0;
  }
};

// The entry point hands every operation to RunOperation with this driver's descriptor.
int32_t TestEntry(OpCode op, FileDescriptor* file, ArgBlock* args) {
  return RunOperation(TestDriver(), op, file, args);
}

}  // namespace

// Returns a copy taken under the lock, so a test can read it while other threads still append
// calls.
std::vector<RecordedCall> TestDriverState::Calls() {
  std::lock_guard lock(mutex);
  return calls;
}

std::vector<RecordedCall> TestDriverState::CallsOf(OpCode op) {
  std::lock_guard lock(mutex);
  std::vector<RecordedCall> found;
  for (const RecordedCall& call : calls) {
    if (call.op == op) found.push_back(call);
  }
  return found;
}

// The function-local static gives one state for the whole process, built on first use.
TestDriverState& TestState() {
  static TestDriverState state;
  return state;
}

// Every field goes back to its initial value. postStepOp returns to Unused0, so no PostStep error
// is injected.
void ResetTestDriver() {
  TestDriverState& state = TestState();
  std::lock_guard lock(state.mutex);
  state.tables.clear();
  state.calls.clear();
  state.failRun.clear();
  state.failCreate = 0;
  state.postStepOp = OpCode::Unused0;
  state.postStepError = 0;
  state.tracing = false;
  state.traceLines.clear();
  state.instancesCreated = 0;
  state.instancesDiscarded = 0;
}

DriverDescriptor& TestDriver() {
  // The lambda runs once. The descriptor is never deleted, so the pointer given to RegisterDriver
  // stays valid for the process.
  static DriverDescriptor* descriptor = [] {
    std::vector<OpCode> operations;
    // Codes run from 1 up to kOpCodeCount - 1. Code 0 and the listed cases are left out of the
    // supported operations.
    for (int32_t code = 1; code < kOpCodeCount; ++code) {
      const auto op = static_cast<OpCode>(code);
      switch (op) {
        case OpCode::PACK:
        case OpCode::STREAM:
        case OpCode::CLEAR:
        case OpCode::QUERY_VIEW:
        case OpCode::SETview:
        case OpCode::RESETviewfile:
        case OpCode::BUFFER:
        case OpCode::INVIEW:
        case OpCode::ENDVIEW:
          continue;
        default:
          operations.push_back(op);
      }
    }
    static TestFileDriver driver;
    auto* d = new DriverDescriptor(DriverDescriptor::Make(
        "TESTDRV", "Test driver (TST)", "TST", std::move(operations),
        {FieldType::Byte, FieldType::Short, FieldType::Long, FieldType::String,
         FieldType::Decimal, FieldType::Group, FieldType::Memo, FieldType::Blob}));
    d->entry = &TestEntry;
    d->driver = &driver;
    RegisterDriver(d);
    return d;
  }();
  return *descriptor;
}

}  // namespace mivo::files::testing
