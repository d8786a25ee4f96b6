// The view declaration's builders and its text rendering.
#include "runtime/views/view_declaration.h"

#include "runtime/files/file_descriptor.h"

namespace mivo::views {

namespace {

// A join by key has an empty expression; a join by expression has a null key.
std::unique_ptr<JoinDeclaration> MakeJoin(files::FileDescriptor& joined,
                                          files::KeyDescriptor* key, std::string expression) {
  auto join = std::make_unique<JoinDeclaration>();
  join->file = &joined;
  join->key = key;
  join->expression = std::move(expression);
  return join;
}

// Writes nothing for an empty projection. Example: items {1, field} and {2, memo} give
// "PROJECT(FIELD(1),MEMO(2))".
void RenderProjection(const std::vector<ProjectedItem>& items, std::string* out) {
  if (items.empty()) return;
  *out += "PROJECT(";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) *out += ",";
    *out += items[i].memo ? "MEMO(" : "FIELD(";
    *out += std::to_string(items[i].number);
    *out += ")";
  }
  *out += ")";
}

// Renders recursively, so nested joins appear inside their parent's parentheses after its
// projection.
void RenderJoin(const JoinDeclaration& join, std::string* out) {
  *out += "JOIN(";
  if (join.key != nullptr) {
    *out += join.key->label;
  } else {
    *out += join.expression;
  }
  for (int field : join.linkedFields) {
    *out += ",FIELD(";
    *out += std::to_string(field);
    *out += ")";
  }
  if (join.inner) *out += ",INNER";
  if (!join.projection.empty()) {
    *out += ",";
    RenderProjection(join.projection, out);
  }
  for (const auto& nested : join.joins) {
    *out += ",";
    RenderJoin(*nested, out);
  }
  *out += ")";
}

// Depth first and pre-order: each join's file comes before the files of its nested joins.
void CollectFiles(const std::vector<std::unique_ptr<JoinDeclaration>>& joins,
                  std::vector<files::FileDescriptor*>* files) {
  for (const auto& join : joins) {
    files->push_back(join->file);
    CollectFiles(join->joins, files);
  }
}

}  // namespace

// Calls are kept in order; the n-th call links the n-th leading key component.
JoinDeclaration& JoinDeclaration::Link(int parentField) {
  linkedFields.push_back(parentField);
  return *this;
}

JoinDeclaration& JoinDeclaration::Project(int field) {
  projection.push_back({field, false});
  return *this;
}

JoinDeclaration& JoinDeclaration::ProjectMemo(int memo) {
  projection.push_back({memo, true});
  return *this;
}

JoinDeclaration& JoinDeclaration::Inner(bool on) {
  inner = on;
  return *this;
}

// Returns the child, so calls chained after Join configure the nested join, not this one. The
// reference stays valid as more joins are added, because each join lives in its own heap
// allocation.
JoinDeclaration& JoinDeclaration::Join(files::FileDescriptor& joined,
                                       files::KeyDescriptor& joinKey) {
  joins.push_back(MakeJoin(joined, &joinKey, {}));
  return *joins.back();
}

JoinDeclaration& JoinDeclaration::Join(files::FileDescriptor& joined, std::string joinExpression) {
  joins.push_back(MakeJoin(joined, nullptr, std::move(joinExpression)));
  return *joins.back();
}

// Keeps only a pointer, so the primary descriptor must outlive the declaration.
ViewDeclaration::ViewDeclaration(files::FileDescriptor& primary) : primary_(&primary) {}
ViewDeclaration::ViewDeclaration(ViewDeclaration&&) noexcept = default;
ViewDeclaration& ViewDeclaration::operator=(ViewDeclaration&&) noexcept = default;
ViewDeclaration::~ViewDeclaration() = default;

ViewDeclaration& ViewDeclaration::Project(int field) {
  projection_.push_back({field, false});
  return *this;
}

ViewDeclaration& ViewDeclaration::ProjectMemo(int memo) {
  projection_.push_back({memo, true});
  return *this;
}

JoinDeclaration& ViewDeclaration::Join(files::FileDescriptor& joined,
                                       files::KeyDescriptor& joinKey) {
  joins_.push_back(MakeJoin(joined, &joinKey, {}));
  return *joins_.back();
}

JoinDeclaration& ViewDeclaration::Join(files::FileDescriptor& joined, std::string joinExpression) {
  joins_.push_back(MakeJoin(joined, nullptr, std::move(joinExpression)));
  return *joins_.back();
}

std::vector<files::FileDescriptor*> ViewDeclaration::Files() const {
  std::vector<files::FileDescriptor*> files{primary_};
  CollectFiles(joins_, &files);
  return files;
}

// Top-level joins follow the projection directly, with no separating comma.
std::string RenderViewDeclaration(const ViewDeclaration& view) {
  std::string out = "VIEW(FILE)";
  RenderProjection(view.Projection(), &out);
  for (const auto& join : view.Joins()) RenderJoin(*join, &out);
  return out;
}

}  // namespace mivo::views
