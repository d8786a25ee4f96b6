// Query by example: the value syntax, the filter terms and the saved queries.
#include "framework/query_by_example.h"

#include <algorithm>
#include <cctype>

#include "framework/error_manager.h"
#include "framework/ini_file.h"
#include "framework/popup.h"
#include "runtime/core/ascii_text.h"
#include "runtime/window/event_codes.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/values/format.h"

namespace mivo {
namespace {

constexpr const char* kModule = "abquery";
// The name under which Take saves the current query; GetQueries leaves it out of the list.
constexpr std::string_view kMostRecent = QueryClass::kMostRecent;

// ASCII letters only, as UPPER in a filter does (the locale's case would make a typed value
// differ from the field it is compared with).
std::string Upper(std::string_view text) { return ascii::Upper(text); }

// The leading run of these characters in a typed value is read as its operator.
bool IsOperatorChar(char c) { return c == '=' || c == '<' || c == '>' || c == '~'; }

// The picture without its "@".
std::string_view PictureBody(std::string_view picture) {
  // For example "@s20" gives "s20".
  return !picture.empty() && picture.front() == '@' ? picture.substr(1) : picture;
}

bool IsStringPicture(std::string_view picture) {
  const std::string_view body = PictureBody(picture);
  // A string picture is one whose body starts with 'S' or 's'; an empty picture is not one.
  return !body.empty() && (body.front() == 'S' || body.front() == 's');
}

// A plain decimal number: optional sign, digits, optional point and digits.
bool IsNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Spaces are trimmed and one sign is allowed. "-12.5", "12." and ".5" pass, while ".", "1.2.3",
  // "1e3" and "" fail.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  bool digits = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// Only spaces are trimmed; tabs and other white space stay.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// This module's own message: a typed value that must be a number.
const std::vector<uint8_t>& QueryMessages() {
  // Built once. GetFilter names the field through SetField before it throws this message with the
  // typed value.
  static const std::vector<ErrorDefinition> definitions = {
      {QueryClass::kValueNotNumber, LevelNotify, "Invalid Query Value",
       "The value typed for %Field is not a number: %Message. It is left out of the query."}};
  // Packed once, with the same block returned on every call.
  static const std::vector<uint8_t> block = PackErrorBlock(definitions);
  return block;
}

// A query's name as a menu shows it: without the characters that shape a menu.
std::string MenuText(std::string_view name) {
  // '|', '{' and '}' are dropped anywhere, and leading '~', '+', '-', '[' and '!' are dropped
  // repeatedly, so the name is not read as marks. For example "~+Mine|x" gives "Minex", and a name
  // left empty, such as "-", becomes "?".
  std::string text;
  for (char c : name) {
    if (c == '|' || c == '{' || c == '}') continue;
    text += c;
  }
  while (!text.empty() && (text.front() == '~' || text.front() == '+' || text.front() == '-' ||
                           text.front() == '[' || text.front() == '!')) {
    text.erase(0, 1);
  }
  return text.empty() ? std::string("?") : text;
}

}  // namespace

void QueryClass::Init(INIClass* ini, std::string_view family, ErrorClass* errors) {
  INIMgr = ini;
  Family = std::string(family);
  Errors = errors;
  // Fields are cleared here but Refused is not.
  Fields.clear();
  // The module's message goes in once per error manager: a second Init (or another query on
  // the same manager) must not add it again, and a message the program defined under the
  // same id (its own wording, added before or after) must stay in force.
  if (Errors != nullptr && Errors->Errors != nullptr) {
    // The lookup is by id alone, whatever wording the existing message has.
    const bool defined = std::any_of(Errors->Errors->begin(), Errors->Errors->end(),
                                     [](const ErrorEntry& e) { return e.Id == kValueNotNumber; });
    if (!defined) Errors->AddErrors(QueryMessages());
  }
}

void QueryClass::Kill() {
  Fields.clear();
  Refused.clear();
}

void QueryClass::AddItem(std::string_view name, std::string_view title, std::string_view picture,
                         uint8_t forceEditPicture) {
  QueryField field;
  // Name and Title are cut to 99 characters and Picture to 39. A repeated name is appended again,
  // and Field finds only the first.
  field.Name = std::string(name.substr(0, std::min<size_t>(name.size(), 99)));
  field.Title = std::string(title.substr(0, std::min<size_t>(title.size(), 99)));
  field.Picture = std::string(picture.substr(0, std::min<size_t>(picture.size(), 39)));
  field.ForceEditPicture = forceEditPicture;
  Fields.push_back(std::move(field));
}

QueryField* QueryClass::Field(std::string_view name) {
  // The lookup ignores ASCII case and returns the first field that matches.
  const std::string wanted = Upper(name);
  for (QueryField& field : Fields) {
    if (Upper(field.Name) == wanted) return &field;
  }
  return nullptr;
}

std::string QueryClass::Quote(std::string_view value) {
  // Single quotes are doubled: O'Brien gives 'O''Brien'.
  std::string quoted = "'";
  for (char c : value) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string QueryClass::AnyFieldContains(std::string_view text,
                                         const std::vector<std::string>& names) {
  const std::string value = Trimmed(text);
  if (value.empty()) return {};
  const std::string quoted = Quote(Upper(value));
  std::string filter;
  for (const std::string& name : names) {
    if (!filter.empty()) filter += " OR ";
    // For text "ab" and names A and B this gives "INSTRING('AB',UPPER(A),1,1) <> 0 OR
    // INSTRING('AB',UPPER(B),1,1) <> 0". An empty list of names gives an empty filter.
    filter += "INSTRING(" + quoted + ",UPPER(" + name + "),1,1) <> 0";
  }
  return filter;
}

std::string QueryClass::CanonicalOperator(std::string_view symbols) {
  std::string op;
  for (char c : symbols) {
    // Each of '<', '>' and '~' is kept once, in the order first seen. '=' goes last and is dropped
    // when both '<' and '>' are present: "=>" gives ">=", "<>=" gives "<>", and ">>" gives ">".
    if ((c == '<' || c == '>' || c == '~') && op.find(c) == std::string::npos) op += c;
  }
  const bool both = op.find('<') != std::string::npos && op.find('>') != std::string::npos;
  if (symbols.find('=') != std::string_view::npos && !both) op += '=';
  return op;
}

std::vector<QueryLimit> QueryClass::GetLimits(const QueryField& field) const {
  // A field name that already holds "UPPER(" makes every limit on it caseless.
  const bool upperName = field.Name.find("UPPER(") != std::string::npos;
  // Splits a typed value into its operator characters and the rest.
  auto split = [](std::string_view typed, std::string* symbols) {
    // "<=5" gives symbols "<=" and the rest "5".
    size_t i = 0;
    while (i < typed.size() && IsOperatorChar(typed[i])) ++i;
    *symbols = std::string(typed.substr(0, i));
    return std::string(typed.substr(i));
  };
  auto caseBlind = [&](std::string* value) {
    bool caseless = upperName;
    // A leading '^' marks the value caseless and is removed.
    if (!value->empty() && value->front() == '^') {
      value->erase(0, 1);
      caseless = true;
    }
    return caseless;
  };
  std::vector<QueryLimit> limits;
  std::string middleSymbols;
  const std::string middle = split(Trimmed(field.Middle), &middleSymbols);
  // An operator typed alone, such as "<>", still counts as a Middle.
  const bool hasMiddle = !middle.empty() || !middleSymbols.empty();
  const bool hasLow = !Trimmed(field.Low).empty();
  const bool hasHigh = !Trimmed(field.High).empty();
  bool middleUsed = false;
  auto bound = [&](const std::string& typed, char start) {
    QueryLimit limit;
    std::string symbols;
    limit.value = split(Trimmed(typed), &symbols);
    limit.caseless = caseBlind(&limit.value);
    std::string all = std::string(1, start) + symbols;
    // A Middle equal to the bound makes the bound inclusive.
    if (hasMiddle && middleSymbols.empty() && middle == Trimmed(typed)) {
      all += '=';
      middleUsed = true;
    }
    limit.op = CanonicalOperator(all);
    limits.push_back(std::move(limit));
  };
  // Low gives a '>' bound and High a '<' bound: Low "10" with High "20" gives (X > 10) AND (X <
  // 20).
  if (hasLow) bound(field.Low, '>');
  if (hasHigh) bound(field.High, '<');
  if (hasMiddle && !middleUsed) {
    QueryLimit limit;
    std::string value = middle;
    bool caseless = caseBlind(&value);
    // A leading '*' makes a Contains, and a '^' after the '*' is checked again: "*^abc" looks for
    // "abc" caselessly. A lone "*" is a Contains with an empty value.
    if (!value.empty() && value.front() == '*') {
      value.erase(0, 1);
      caseless = caseBlind(&value) || caseless;
      limit.kind = QueryLimit::Kind::Contains;
    } else if (value.size() > 1 && value.back() == '*') {
      value.pop_back();
      limit.kind = QueryLimit::Kind::BeginsWith;
    }
    limit.value = value;
    limit.caseless = caseless;
    // The Middle's operator is '=' merged with its own symbols: "5" gives "=", ">5" gives ">=" and
    // "<>5" gives "<>".
    limit.op = CanonicalOperator("=" + middleSymbols);
    limits.push_back(std::move(limit));
  }
  return limits;
}

std::string QueryClass::GetFilter() {
  std::string filter;
  // Refused is rebuilt on every call.
  Refused.clear();
  for (QueryField& field : Fields) {
    for (QueryLimit limit : GetLimits(field)) {
      // A limit with neither a value nor an operator adds no term.
      if (limit.value.empty() && limit.op.empty()) continue;
      const bool stringPicture = IsStringPicture(field.Picture);
      const bool pattern = limit.kind != QueryLimit::Kind::Compare;
      std::string name = field.Name;
      // A pattern on a non-string picture matches the formatted text, FORMAT(X,@picture), and is
      // always caseless.
      if (pattern && !stringPicture && !field.Picture.empty()) {
        name = "FORMAT(" + name + ",@" + std::string(PictureBody(field.Picture)) + ")";
        limit.caseless = true;
      }
      if (!stringPicture && !pattern) {
        // A bare "<>" on a numeric field compares against 0.
        if (limit.op == "<>" && limit.value.empty()) {
          limit.value = "0";
        } else if (!field.ForceEditPicture && !field.Picture.empty()) {
          // The typed value is deformatted through the picture unless ForceEditPicture is set or
          // the field has no picture.
          limit.value = Deformat(limit.value, "@" + std::string(PictureBody(field.Picture)));
        }
      }
      if (limit.caseless) {
        limit.value = Upper(limit.value);
        // The name is wrapped only once. For a compare or a string-picture pattern the wrapped
        // name is stored back in field.Name, so later filters and Save use it; Restore unwraps it.
        if (name.find("UPPER(") == std::string::npos) {
          name = "UPPER(" + name + ")";
          if (!pattern || stringPicture) field.Name = name;
        }
      }
      std::string term;
      switch (limit.kind) {
        case QueryLimit::Kind::Contains:
          term = "INSTRING(" + Quote(limit.value) + "," + name + ",1,1) <> 0";
          break;
        case QueryLimit::Kind::BeginsWith:
          // The prefix length is the value's length: "ab" gives "SUB(X,1,2) = 'ab'".
          term = "SUB(" + name + ",1," + std::to_string(limit.value.size()) + ") = " +
                 Quote(limit.value);
          break;
        case QueryLimit::Kind::Compare: {
          std::string value = limit.value;
          // String fields are compared against a quoted value.
          if (stringPicture) {
            value = Quote(value);
          } else if (!IsNumber(value)) {
            // Unquoted text could change the filter's structure: leave the term out.
            Refused.push_back(field.Name);
            if (Errors != nullptr) {
              Errors->SetField(field.Title.empty() ? field.Name : field.Title);
              Errors->ThrowMessage(kValueNotNumber, limit.value);
            }
            continue;
          } else {
            value = Trimmed(value);
          }
          // For example (PRICE >= 10).
          term = "(" + name + " " + limit.op + " " + value + ")";
          break;
        }
      }
      // All terms, across fields and limits alike, are joined with AND.
      if (!filter.empty()) filter += " AND ";
      filter += term;
    }
  }
  // A longer filter is cut to kFilterWidth characters.
  if (filter.size() > kFilterWidth) filter.resize(kFilterWidth);
  return filter;
}

// Only the typed values are cleared; the fields stay.
void QueryClass::ClearQuery() {
  for (QueryField& field : Fields) {
    field.Low.clear();
    field.Middle.clear();
    field.High.clear();
  }
}

void QueryClass::Save(std::string_view name) {
  MIVO_ASSERT(kModule, INIMgr != nullptr, "QueryClass has no INI manager");
  const std::string sector = INIClass::GetSector(Family, name, "Query");
  INIMgr->AddSector(sector);
  // The count is written first, then rows Query_1, Query_2 and so on as "Name,Middle". Low and
  // High are not saved.
  INIMgr->Update(sector, "Query", std::to_string(Fields.size()));
  for (size_t i = 0; i < Fields.size(); ++i) {
    INIMgr->Update(sector, "Query_" + std::to_string(i + 1), Fields[i].Name + "," + Fields[i].Middle);
  }
}

void QueryClass::Restore(std::string_view name) {
  MIVO_ASSERT(kModule, INIMgr != nullptr, "QueryClass has no INI manager");
  // Cleared first, so fields missing from the saved query end up blank.
  ClearQuery();
  const std::string sector = INIClass::GetSector(Family, name, "Query");
  const std::string count = INIMgr->TryFetch(sector, "Query");
  // A count that is not a number restores no rows.
  const int rows = IsNumber(count) ? std::atoi(count.c_str()) : 0;
  for (int i = 1; i <= rows; ++i) {
    const std::string row = INIMgr->TryFetch(sector, "Query_" + std::to_string(i));
    const size_t comma = row.find(',');
    // The row is split at its first comma, so a value may hold commas but a name may not.
    const std::string stored = row.substr(0, comma);
    const std::string value = comma == std::string::npos ? std::string() : row.substr(comma + 1);
    const bool wrapped = Upper(stored).starts_with("UPPER(") && stored.ends_with(")");
    QueryField* field = Field(stored);
    if (field == nullptr) field = Field("UPPER(" + stored + ")");
    // Three lookups cover a name saved bare or wrapped. A saved "UPPER(NAME)" for a field "NAME"
    // is found by the third lookup, which strips the six characters of "UPPER(" and the closing
    // ")".
    if (field == nullptr && wrapped) field = Field(stored.substr(6, stored.size() - 7));
    // A saved column that matches no field raises the message and is skipped.
    if (field == nullptr) {
      if (Errors != nullptr) {
        Errors->SetField(stored);
        Errors->Throw(msg::QueryColumnUnsupported);
      }
      continue;
    }
    field->Middle = value;
    // A string field saved under UPPER(...) gets its '^' back, so it stays caseless.
    if (wrapped && IsStringPicture(field->Picture) && !value.empty() && value.front() != '^') {
      field->Middle = "^" + value;
    }
  }
}

void QueryClass::GetQueries(SectorQueue& queries) {
  MIVO_ASSERT(kModule, INIMgr != nullptr, "QueryClass has no INI manager");
  SectorQueue all;
  INIMgr->GetSectors(Family, "", "Query", all);
  // The queue is emptied before it is filled.
  queries.Rows.Free();
  for (uint32_t row = 1; row <= all.Rows.Records(); ++row) {
    // Reading stops at the first row that cannot be fetched.
    if (!all.Rows.Get(row)) break;
    if (std::string_view(all.Record.Item) == kMostRecent) continue;
    queries.Add(all.Record.Family, all.Record.Item, all.Record.Type);
  }
}

std::vector<std::string> QueryClass::QueryNames() {
  SectorQueue saved;
  GetQueries(saved);
  std::vector<std::string> names;
  // Names come out in the queue's order.
  for (uint32_t row = 1; row <= saved.Rows.Records(); ++row) {
    if (saved.Rows.Get(row)) names.emplace_back(saved.Record.Item);
  }
  return names;
}

// Reports true without showing anything.
bool QueryClass::Ask() { return true; }

void QueryClass::SetQuickPopup(PopupClass* popup, int32_t queryControl) {
  MIVO_ASSERT(kModule, popup != nullptr, "A quick query popup without a popup");
  if (popup == nullptr) return;
  // Removing View and everything under it lets a second call rebuild the submenu instead of
  // doubling it.
  popup->DeleteItem(kViewEntry);
  // Under the popup's Query entry when it has one.
  std::string after;
  if (popup->PopupItems != nullptr) {
    for (const PopupItem& item : *popup->PopupItems) {
      // View goes after the last mimic of queryControl, or at the end when there is none.
      if (item.MimicMode && item.ControlID == queryControl) after = item.Name;
    }
  }
  popup->AddItem("View", kViewEntry, after, 1);
  std::string previous = kViewEntry;
  std::vector<std::pair<std::string, std::string>> entries;
  // The entry shows the cleaned text, while its name keeps the raw query name after the prefix,
  // for Take to recover.
  for (const std::string& name : QueryNames()) entries.emplace_back(MenuText(name), kSavedEntry + name);
  // Because this separator has a name, it keeps its name but still advances the popup's separator
  // count.
  entries.emplace_back("-", "tsQBESeparator");
  entries.emplace_back("Empty", kEmptyEntry);
  entries.emplace_back("C&lear", kClearEntry);
  // Each entry right after the one before it, one level under View.
  for (const auto& [text, name] : entries) {
    // Each entry is chained after the one before it at depth 2, keeping the order under View.
    popup->AddItem(text, name, previous, 2);
    // Every entry but the separator posts NewSelection to queryControl when chosen.
    if (text != "-") popup->AddItemEvent(name, event::NewSelection, queryControl);
    previous = name;
  }
}

uint8_t QueryClass::Take(PopupClass* popup) {
  MIVO_ASSERT(kModule, popup != nullptr, "A quick query choice without a popup");
  if (popup == nullptr) return 0;
  // Nothing is taken while QuickPopup is off.
  if (!QuickPopup) return 0;
  const std::string chosen = popup->GetLastSelection();
  const std::string_view prefix = kSavedEntry;
  bool restored = false;
  // Only a name that is still among the saved queries is restored.
  if (chosen.starts_with(prefix)) {
    const std::string name = chosen.substr(prefix.size());
    for (const std::string& saved : QueryNames()) {
      if (saved == name) {
        Restore(name);
        restored = true;
        break;
      }
    }
  }
  // Empty, Clear, or a stale saved name all clear the query.
  if (!restored) ClearQuery();
  // Whatever the choice, the current query is saved as the most recent one; this asserts an INI
  // manager.
  Save(kMostRecent);
  return 1;
}

}  // namespace mivo
