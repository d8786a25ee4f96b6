// The static declaration of a VIEW: its primary file, the projected fields, and the joins
// (each with the joined key or a join expression, its linked and projected fields, INNER and
// nested joins), with the text rendering the view trace prints.
//
//   ViewDeclaration v(DATA);
//   v.Project(1).Project(3);
//   v.Join(OTHER, *OTHER.FindKey("OTH:KeyId")).Link(DATA, 4).Project(2).Inner();
//   RenderViewDeclaration(v)  // "VIEW(FILE)PROJECT(FIELD(1),FIELD(3))JOIN(OTH:KeyId,..."
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mivo::files {
class FileDescriptor;
struct KeyDescriptor;
}  // namespace mivo::files

namespace mivo::views {

// One projected item: a field of the record (number from 1) or a memo (number from 1).
struct ProjectedItem {
  int number = 0;
  bool memo = false;
};

// One JOIN: the joined file is read by `key` whose leading components take the values of the
// linked fields of the parent (the primary file or the enclosing join), or by the first
// record of the joined file for which `expression` is true.
struct JoinDeclaration {
  files::FileDescriptor* file = nullptr;
  files::KeyDescriptor* key = nullptr;   // null for a join by expression
  std::string expression;                // join by expression: a condition over both files
  std::vector<int> linkedFields;         // parent's field numbers, one per leading key component
  std::vector<ProjectedItem> projection; // the joined file's projected items
  bool inner = false;                    // no match: the row is left out (else blank fields)
  std::vector<std::unique_ptr<JoinDeclaration>> joins;  // nested joins

  // Builders, returning the join itself so that calls chain.
  JoinDeclaration& Link(int parentField);
  JoinDeclaration& Project(int field);
  JoinDeclaration& ProjectMemo(int memo);
  JoinDeclaration& Inner(bool on = true);
  // A nested join by key / by expression; returns the new join.
  JoinDeclaration& Join(files::FileDescriptor& joined, files::KeyDescriptor& joinKey);
  JoinDeclaration& Join(files::FileDescriptor& joined, std::string joinExpression);
};

class ViewDeclaration {
 public:
  explicit ViewDeclaration(files::FileDescriptor& primary);
  ViewDeclaration(ViewDeclaration&&) noexcept;
  ViewDeclaration& operator=(ViewDeclaration&&) noexcept;
  ~ViewDeclaration();

  ViewDeclaration& Project(int field);
  ViewDeclaration& ProjectMemo(int memo);
  JoinDeclaration& Join(files::FileDescriptor& joined, files::KeyDescriptor& joinKey);
  JoinDeclaration& Join(files::FileDescriptor& joined, std::string joinExpression);

  files::FileDescriptor& Primary() const { return *primary_; }
  const std::vector<ProjectedItem>& Projection() const { return projection_; }
  const std::vector<std::unique_ptr<JoinDeclaration>>& Joins() const { return joins_; }
  // Every file of the view: the primary first, then the joined files depth first.
  std::vector<files::FileDescriptor*> Files() const;

 private:
  files::FileDescriptor* primary_;
  std::vector<ProjectedItem> projection_;
  std::vector<std::unique_ptr<JoinDeclaration>> joins_;
};

// The declaration as text: "VIEW(FILE)", then "PROJECT(" with "FIELD(n)" / "MEMO(n)" items
// separated by commas and ")", then per join "JOIN(" with the joined key's label (or the join
// expression), ",FIELD(n)" per linked field, ",INNER", its own "PROJECT(...)" and nested
// joins, and ")". Items are written only when present.
std::string RenderViewDeclaration(const ViewDeclaration& view);

}  // namespace mivo::views
