// The table definition stream.
#include "runtime/files/wmk/table_definition.h"

#include "runtime/files/wmk/byte_order.h"
#include "runtime/values/field.h"

namespace mivo::wmk {

namespace {

// Field types whose entry carries the digits and places bytes; WriteDefinition and ReadDefinition
// both test it, so the two stay in step.
bool HasDigits(uint8_t type) {
  return type == uint8_t(FieldType::Decimal) || type == uint8_t(FieldType::PDecimal);
}
// String types, whose entry carries a string size and a picture text after the common fields.
bool HasPicture(uint8_t type) {
  return type == uint8_t(FieldType::String) || type == uint8_t(FieldType::CString) ||
         type == uint8_t(FieldType::PString);
}

// Builds the stream in little-endian order: U16(0x0102) appends 02 then 01.
class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(char(v)); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void Text(const DefinitionText& t) {
    // A text ends at its first NUL: that is all a reader can get back.
    std::string_view text = t ? std::string_view(t->c_str()) : std::string_view();
    // Absent is 00 01 and empty is 00 00, so both start with a NUL that Reader::Text sees as a
    // marker rather than a text.
    if (!t) {
      U8(0);
      U8(1);
    } else if (text.empty()) {
      U8(0);
      U8(0);
    } else {
      out_.append(text);
      U8(0);
    }
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Each read returns false rather than go past the end of the input, and the position moves only on
// success, so a failed read leaves it unchanged.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool U8(uint8_t* v) {
    if (at_ >= in_.size()) return false;
    *v = uint8_t(in_[at_++]);
    return true;
  }
  bool U16(uint16_t* v) {
    // at_ never exceeds the size, so this difference cannot wrap.
    if (in_.size() - at_ < 2) return false;
    *v = Get16LE(reinterpret_cast<const uint8_t*>(in_.data()) + at_);
    at_ += 2;
    return true;
  }
  bool Text(DefinitionText* t) {
    if (at_ >= in_.size()) return false;
    // A leading NUL is a two-byte marker: 1 resets to absent, 0 gives an empty string, and any
    // other value fails.
    if (in_[at_] == 0) {
      if (in_.size() - at_ < 2) return false;
      uint8_t marker = uint8_t(in_[at_ + 1]);
      if (marker > 1) return false;
      at_ += 2;
      if (marker == 1) {
        t->reset();
      } else {
        *t = std::string();
      }
      return true;
    }
    // Otherwise the text runs up to the next NUL, which is consumed; input with no NUL fails.
    size_t end = in_.find('\0', at_);
    if (end == std::string_view::npos) return false;
    *t = std::string(in_.substr(at_, end - at_));
    at_ = end + 1;
    return true;
  }
  bool AtEnd() const { return at_ == in_.size(); }

 private:
  std::string_view in_;
  size_t at_ = 0;
};

}  // namespace

// Any BLOB memo makes the stream version 2, and ReadDefinition checks the stored version against
// this same rule.
uint16_t TableDefinition::Version() const {
  for (const MemoDef& m : memos) {
    if (m.IsBlob()) return 2;
  }
  return 1;
}

std::string WriteDefinition(const TableDefinition& d) {
  // Layout: version, record size and the three counts as 16-bit words, then every field, memo and
  // key in order; counts over 65535 are cut to 16 bits.
  Writer w;
  w.U16(d.Version());
  w.U16(d.recordSize);
  w.U16(uint16_t(d.fields.size()));
  w.U16(uint16_t(d.memos.size()));
  w.U16(uint16_t(d.keys.size()));
  for (const FieldDef& f : d.fields) {
    w.U8(f.type);
    w.U16(f.offset);
    w.Text(f.label);
    w.U16(f.elements);
    w.U16(f.size);
    w.U16(f.flags);
    w.U16(f.index);
    if (HasDigits(f.type)) {
      w.U8(f.digits);
      w.U8(f.places);
    }
    if (HasPicture(f.type)) {
      w.U16(f.stringSize);
      w.Text(f.picture);
    }
  }
  for (const MemoDef& m : d.memos) {
    w.Text(m.externalName);
    w.Text(m.label);
    w.U16(m.size);
    w.U16(m.flags);
  }
  for (const KeyDef& k : d.keys) {
    w.Text(k.externalName);
    w.Text(k.label);
    w.U8(k.attributes);
    w.U16(uint16_t(k.components.size()));
    for (const KeyComponent& c : k.components) {
      w.U16(c.field);
      w.U16(c.flags);
    }
  }
  return w.Take();
}

Status ReadDefinition(std::string_view stream, TableDefinition* out) {
  const Status bad = Status::Corrupt(Check::DefinitionMalformed);
  Reader r(stream);
  TableDefinition d;
  uint16_t version, fields, memos, keys;
  if (!r.U16(&version) || !r.U16(&d.recordSize) || !r.U16(&fields) || !r.U16(&memos) || !r.U16(&keys)) {
    return bad;
  }
  if (version != 1 && version != 2) return bad;
  // Every item takes at least a few bytes: refuse counts the stream cannot hold before
  // reserving anything for them.
  if (size_t(fields) * 12 + size_t(memos) * 8 + size_t(keys) * 7 > stream.size()) return bad;
  d.fields.resize(fields);
  for (FieldDef& f : d.fields) {
    if (!r.U8(&f.type) || !r.U16(&f.offset) || !r.Text(&f.label) || !r.U16(&f.elements) ||
        !r.U16(&f.size) || !r.U16(&f.flags) || !r.U16(&f.index)) {
      return bad;
    }
    if (HasDigits(f.type) && (!r.U8(&f.digits) || !r.U8(&f.places))) return bad;
    if (HasPicture(f.type) && (!r.U16(&f.stringSize) || !r.Text(&f.picture))) return bad;
    // A field must lie inside the record: offset 10 with size 5 needs a record size of at least
    // 15. A field with zero elements is refused.
    if (size_t(f.offset) + f.size > d.recordSize || f.elements == 0) return bad;
  }
  d.memos.resize(memos);
  for (MemoDef& m : d.memos) {
    if (!r.Text(&m.externalName) || !r.Text(&m.label) || !r.U16(&m.size) || !r.U16(&m.flags)) return bad;
  }
  d.keys.resize(keys);
  for (KeyDef& k : d.keys) {
    uint16_t count;
    if (!r.Text(&k.externalName) || !r.Text(&k.label) || !r.U8(&k.attributes) || !r.U16(&count)) return bad;
    // The component count is not part of the earlier size check, but each component still needs 4
    // bytes, so a count the stream cannot hold fails on its first short read.
    k.components.resize(count);
    for (KeyComponent& c : k.components) {
      if (!r.U16(&c.field) || !r.U16(&c.flags)) return bad;
      // Component fields are 0-based positions in the field list.
      if (c.field >= fields) return bad;
    }
  }
  // A stream stamped version 2 with no BLOB memo fails here, and so does any byte left over.
  if (!r.AtEnd() || d.Version() != version) return bad;
  *out = std::move(d);
  return Status::Ok();
}

// A 1100-byte stream gives chunks of 512, 512 and 76 bytes; an empty stream still gives one empty
// chunk.
std::vector<std::string> DefinitionChunks(std::string_view stream) {
  std::vector<std::string> chunks;
  for (size_t at = 0; at < stream.size(); at += kDefinitionChunkSize) {
    chunks.emplace_back(stream.substr(at, kDefinitionChunkSize));
  }
  if (chunks.empty()) chunks.emplace_back();
  return chunks;
}

}  // namespace mivo::wmk
