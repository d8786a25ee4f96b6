// wmk info: the tables of a file, the chosen table's declaration and counts, and the file's
// size, pages and change counter, as text or as one JSON object.
#include <iomanip>
#include <iostream>
#include <sstream>

#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/record_kinds.h"
#include "runtime/files/wmk/table_definition.h"
#include "runtime/values/field.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/definition_text.h"
#include "tools/wmk/json_writer.h"
#include "tools/wmk/open_store.h"
#include "tools/wmk/page_walk.h"
#include "tools/wmk/store_reader.h"
#include "tools/wmk/target_file.h"

namespace wmk {

namespace {

using mivo::wmk::TableDefinition;

// A count read from the file. When present is false the count was not stored, and it is shown as
// "?" in text and null in JSON.
struct KeyCount {
  uint32_t count = 0;
  bool present = false;
};

// Prints the file facts, the table list, then the chosen table's fields, keys and memos as aligned
// columns. keys[k] goes with definition.keys[k].
void PrintText(const TargetFile& target, StoreReader& store, const PageCensus& census,
               const std::vector<StoredTable>& tables, const StoredTable& table,
               const TableDefinition& definition, const KeyCount& records,
               const std::vector<KeyCount>& keys) {
  const auto& header = store.Pages().Header();
  std::ostream& out = std::cout;
  out << "File:           " << target.diskPath << (store.Encrypted() ? " (encrypted)" : "") << "\n";
  out << "Size:           " << store.FileSize() << " bytes\n";
  out << "Change counter: " << header.changeCounter << "\n";
  out << "Pages:          " << census.pages;
  // For pagesPerLevel {1, 4, 120} this appends " (level 0: 1, level 1: 4, level 2: 120)". The next
  // line closes the parenthesis only when it was opened.
  for (size_t level = 0; level < census.pagesPerLevel.size(); ++level) {
    out << (level == 0 ? " (" : ", ") << "level " << level << ": " << census.pagesPerLevel[level];
  }
  out << (census.pagesPerLevel.empty() ? "" : ")") << ", " << census.compressed << " compressed\n";
  if (store.PendingCommit()) out << "Note:           an unfinished commit awaits recovery\n";
  out << "Tables:        ";
  for (const StoredTable& t : tables) out << " " << t.name;
  out << "\n\nTable " << table.name << ": "
      << (records.present ? std::to_string(records.count) : std::string("?")) << " records, "
      << definition.recordSize << " bytes a record\n";

  out << "Fields:\n";
  out << "  " << std::left << std::setw(24) << "LABEL" << std::setw(15) << "TYPE" << std::setw(8)
      << "SIZE" << std::setw(8) << "OFFSET" << "PICTURE\n";
  for (const auto& f : definition.fields) {
    std::string type = TypeName(f.type);
    if (f.type == static_cast<uint8_t>(mivo::FieldType::Decimal) ||
        f.type == static_cast<uint8_t>(mivo::FieldType::PDecimal)) {
      // Digits are worked out from the bytes of one element as 2*bytes-1, and an element count of
      // 0 is treated as 1. For example, size 20 with 4 elements is 5 bytes each, so 9 digits,
      // shown as "(9,places)".
      type += "(" + std::to_string(2 * (f.size / (f.elements ? f.elements : 1)) - 1) + "," +
              std::to_string(f.places) + ")";
    }
    std::string size = std::to_string(f.size);
    // An array field shows its total size and then its element count, as in "20 [4]".
    if (f.elements > 1) size += " [" + std::to_string(f.elements) + "]";
    out << "  " << std::setw(24) << Text(f.label) << std::setw(15) << type << std::setw(8) << size
        << std::setw(8) << f.offset << Text(f.picture) << "\n";
  }
  if (!definition.keys.empty()) {
    out << "Keys:\n";
    for (size_t k = 0; k < definition.keys.size(); ++k) {
      const auto& key = definition.keys[k];
      std::string attributes, components;
      // Attribute names and component names are each joined with commas. A key with no attributes
      // shows "-".
      for (const std::string& a : KeyAttributeNames(key)) attributes += (attributes.empty() ? "" : ",") + a;
      for (const std::string& c : KeyComponentNames(definition, key)) components += (components.empty() ? "" : ",") + c;
      out << "  " << std::setw(24) << Text(key.label) << std::setw(18)
          << (attributes.empty() ? "-" : attributes) << components;
      // The entry count is printed only when the file stores one for this key.
      if (keys[k].present) out << "  (" << keys[k].count << " entries)";
      out << "\n";
    }
  }
  if (!definition.memos.empty()) {
    out << "Memos:\n";
    for (const auto& memo : definition.memos) {
      out << "  " << std::setw(24) << Text(memo.label)
          << (memo.IsBlob() ? std::string("BLOB") : "MEMO(" + std::to_string(memo.size) + ")")
          << ((memo.flags & mivo::wmk::kMemoBinary) ? " BINARY" : "") << "\n";
    }
  }
}

// Writes the same facts as PrintText as one JSON object with a nested "pages" object and a nested
// "table" object. Absent counts become null. Decimal fields also get "digits" and "places", worked
// out as in the text form.
void PrintJson(const TargetFile& target, StoreReader& store, const PageCensus& census,
               const std::vector<StoredTable>& tables, const StoredTable& table,
               const TableDefinition& definition, const KeyCount& records,
               const std::vector<KeyCount>& keys) {
  JsonWriter json(std::cout);
  json.BeginObject();
  json.Key("file");
  json.String(target.diskPath);
  json.Key("size");
  json.Integer(static_cast<int64_t>(store.FileSize()));
  json.Key("encrypted");
  json.Bool(store.Encrypted());
  json.Key("changeCounter");
  json.Integer(store.Pages().Header().changeCounter);
  json.Key("pendingCommit");
  json.Bool(store.PendingCommit());
  json.Key("pages");
  json.BeginObject();
  json.Key("total");
  json.Integer(static_cast<int64_t>(census.pages));
  json.Key("perLevel");
  json.BeginArray();
  for (uint64_t n : census.pagesPerLevel) json.Integer(static_cast<int64_t>(n));
  json.EndArray();
  json.Key("compressed");
  json.Integer(static_cast<int64_t>(census.compressed));
  json.EndObject();
  json.Key("tables");
  json.BeginArray();
  for (const StoredTable& t : tables) json.String(t.name);
  json.EndArray();
  json.Key("table");
  json.BeginObject();
  json.Key("name");
  json.String(table.name);
  json.Key("records");
  if (records.present) {
    json.Integer(records.count);
  } else {
    json.Null();
  }
  json.Key("recordSize");
  json.Integer(definition.recordSize);
  json.Key("fields");
  json.BeginArray();
  for (const auto& f : definition.fields) {
    json.BeginObject();
    json.Key("label");
    json.String(Text(f.label));
    json.Key("type");
    json.String(TypeName(f.type));
    json.Key("size");
    json.Integer(f.size);
    json.Key("offset");
    json.Integer(f.offset);
    json.Key("elements");
    json.Integer(f.elements);
    if (f.type == static_cast<uint8_t>(mivo::FieldType::Decimal) ||
        f.type == static_cast<uint8_t>(mivo::FieldType::PDecimal)) {
      json.Key("digits");
      json.Integer(2 * (f.size / (f.elements ? f.elements : 1)) - 1);
      json.Key("places");
      json.Integer(f.places);
    }
    json.Key("picture");
    json.String(Text(f.picture));
    json.EndObject();
  }
  json.EndArray();
  json.Key("keys");
  json.BeginArray();
  for (size_t k = 0; k < definition.keys.size(); ++k) {
    const auto& key = definition.keys[k];
    json.BeginObject();
    json.Key("label");
    json.String(Text(key.label));
    json.Key("attributes");
    json.BeginArray();
    for (const std::string& a : KeyAttributeNames(key)) json.String(a);
    json.EndArray();
    json.Key("components");
    json.BeginArray();
    for (const std::string& c : KeyComponentNames(definition, key)) json.String(c);
    json.EndArray();
    json.Key("entries");
    if (keys[k].present) {
      json.Integer(keys[k].count);
    } else {
      json.Null();
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("memos");
  json.BeginArray();
  for (const auto& memo : definition.memos) {
    json.BeginObject();
    json.Key("label");
    json.String(Text(memo.label));
    json.Key("type");
    json.String(memo.IsBlob() ? "BLOB" : "MEMO");
    json.Key("size");
    json.Integer(memo.size);
    json.Key("binary");
    json.Bool((memo.flags & mivo::wmk::kMemoBinary) != 0);
    json.EndObject();
  }
  json.EndArray();
  // The first EndObject closes "table" and the second closes the outer object.
  json.EndObject();
  json.EndObject();
  json.Finish();
}

}  // namespace

// Each step runs only while the status is ok, so the first failure, whether listing, choosing the
// table, the definition, the counts or the page walk, is the one that gets reported.
int RunInfo(const CommandLine& line) {
  TargetFile target;
  StoreReader store;
  if (int status = OpenTargetStore(line, &target, &store); status != 0) return status;
  std::string error;
  std::vector<StoredTable> tables;
  mivo::wmk::Status st = store.Tables(&tables);
  StoredTable table;
  if (st.ok() && !ChooseTable(tables, target, &table, &error)) {
    ReportError(target, error);
    return kExitFailure;
  }
  TableDefinition definition;
  if (st.ok()) st = store.ReadDefinition(table.number, &definition);
  KeyCount records;
  // Sized from the definition. If the definition was not read it stays empty and no key counts are
  // asked for.
  std::vector<KeyCount> keys(definition.keys.size());
  if (st.ok()) st = store.ReadCount(table.number, mivo::wmk::kKindDataRecord, &records.count, &records.present);
  for (size_t k = 0; st.ok() && k < keys.size(); ++k) {
    // Key k (0-based) is stored under record kind k + kFirstKeyNumber.
    st = store.ReadCount(table.number, static_cast<uint8_t>(k + mivo::wmk::kFirstKeyNumber),
                         &keys[k].count, &keys[k].present);
  }
  PageCensus census;
  std::string problem;
  // WalkPages reports a hard failure through its status and an inconsistency it found through
  // `problem`. With a problem, the report is still printed and then the command fails.
  if (st.ok()) st = WalkPages(store, &census, &problem);
  if (!st.ok()) {
    ReportError(target, ErrorFromStatus(st));
    return kExitFailure;
  }
  if (line.Flag("json")) {
    PrintJson(target, store, census, tables, table, definition, records, keys);
  } else {
    PrintText(target, store, census, tables, table, definition, records, keys);
  }
  if (!problem.empty()) {
    ReportError(target, problem + " (run wmk check)");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace wmk
