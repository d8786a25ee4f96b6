// Shared set-up of the data-manager tests: a temporary folder, a headless window engine whose
// message boxes take scripted answers, the error manager, hooks that keep the process alive
// when the program would end, and a small dictionary of three related WMK files:
//   PARENT  PAR:ID (LONG, unique key 1), PAR:NAME (STRING 20, DUP NOCASE key 2)
//   CHILD   CHI:ID (LONG, unique key 1), CHI:PARENTID (LONG), CHI:NAME, key 2 (PARENTID, ID)
//   GRAND   GRA:ID (LONG, unique key 1), GRA:CHILDID (LONG), key 2 (CHILDID, ID)
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/error_manager.h"
#include "framework/file_manager.h"
#include "framework/relation_manager.h"
#include "runtime/core/error_state.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "runtime/window/engine.h"
#include "runtime/window/headless_backend.h"
#include "runtime/window/message_box.h"
#include "tests/support/temp_folder.h"

namespace mivo::testing {

struct Stops {
  static inline int status = -1;
  static inline std::string assertion;
};

inline files::FileDescriptor DeclareParent(const std::string* path) {
  return files::FileDeclaration("PARENT")
      .Prefix("PAR").Driver("WMK").Create().NameVariable(path)
      .Long("ID")
      .String("NAME", 20, "@s20")
      .Memo("NOTE", 40)
      .Key("KeyId", {"ID"}, 0)
      .Key("KeyName", {"NAME"}, files::KeyAttr::Dup | files::KeyAttr::NoCase)
      .Build();
}

inline files::FileDescriptor DeclareChild(const std::string* path) {
  return files::FileDeclaration("CHILD")
      .Prefix("CHI").Driver("WMK").Create().NameVariable(path)
      .Long("ID")
      .Long("PARENTID")
      .String("NAME", 20, "@s20")
      .Key("KeyId", {"ID"}, 0)
      .Key("KeyParent", {"PARENTID", "ID"}, 0)
      .Build();
}

inline files::FileDescriptor DeclareGrand(const std::string* path) {
  return files::FileDeclaration("GRAND")
      .Prefix("GRA").Driver("WMK").Create().NameVariable(path)
      .Long("ID")
      .Long("CHILDID")
      .Key("KeyId", {"ID"}, 0)
      .Key("KeyChild", {"CHILDID", "ID"}, 0)
      .Build();
}

inline int32_t LongOf(files::FileDescriptor& file, int field) {
  return std::stoi(FieldToText(file.Current().Field(field)));
}
inline void SetLong(files::FileDescriptor& file, int field, int32_t value) {
  FieldFromText(file.Current().Field(field), std::to_string(value));
}
inline std::string TextOf(files::FileDescriptor& file, int field) {
  std::string text = FieldToText(file.Current().Field(field));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
inline void SetText(files::FileDescriptor& file, int field, const std::string& text) {
  FieldFromText(file.Current().Field(field), text);
}

// Engine, error manager and hooks.
class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest() : engine_(backend_, WindowEngine::Options{true, true}), main_(engine_) {
    wmk::InstallWmkDriver();
    Stops::status = -1;
    Stops::assertion.clear();
    SetTerminationHandler([](int status) { Stops::status = status; });
    SetAssertionHook([](const std::string&, int, const std::string& message) {
      Stops::assertion = message;
    });
    ClearError();
    errors_.Init();
  }
  ~ManagerTest() override {
    errors_.Kill();
    SetTerminationHandler(nullptr);
    SetAssertionHook(nullptr);
  }

  std::vector<MessageBoxRequest> Boxes() const { return backend_.Boxes(); }
  MessageBoxRequest LastBox() const {
    const auto boxes = backend_.Boxes();
    return boxes.empty() ? MessageBoxRequest{} : boxes.back();
  }
  size_t BoxCount() const { return backend_.Boxes().size(); }

  HeadlessBackend backend_;
  WindowEngine engine_;
  WindowEngine::MainThread main_;
  ErrorClass errors_;
  TempFolder folder_{"mivo-abfile"};
};

// The three related files with their managers: PARENT → CHILD (by CHI:KeyParent) → GRAND.
class RelatedFilesTest : public ManagerTest {
 protected:
  RelatedFilesTest()
      : parentPath_(folder_.File("parent")),
        childPath_(folder_.File("child")),
        grandPath_(folder_.File("grand")),
        parent_(DeclareParent(&parentPath_)),
        child_(DeclareChild(&childPath_)),
        grand_(DeclareGrand(&grandPath_)) {
    accessParent_.Init(parent_, errors_);
    accessParent_.AddKey(parent_.Key(1), "PAR:KeyId");
    accessParent_.AddKey(parent_.Key(2), "PAR:KeyName");
    accessChild_.Init(child_, errors_);
    accessChild_.AddKey(child_.Key(1), "CHI:KeyId");
    accessChild_.AddKey(child_.Key(2), "CHI:KeyParent");
    accessGrand_.Init(grand_, errors_);
    accessGrand_.AddKey(grand_.Key(1), "GRA:KeyId");
    accessGrand_.AddKey(grand_.Key(2), "GRA:KeyChild");
    relateParent_.Init(accessParent_, 1);
    relateChild_.Init(accessChild_, 1);
    relateGrand_.Init(accessGrand_, 1);
  }
  ~RelatedFilesTest() override {
    relateParent_.Kill();
    relateChild_.Kill();
    relateGrand_.Kill();
    accessParent_.Kill();
    accessChild_.Kill();
    accessGrand_.Kill();
  }

  // Links the three files with the given modes (the child also looks its parent up).
  void Relate(uint8_t updateMode, uint8_t deleteMode) {
    relateParent_.AddRelation(relateChild_, updateMode, deleteMode, child_.Key(2));
    relateParent_.AddRelationLink("PAR:ID", "CHI:PARENTID");
    relateChild_.AddRelation(relateParent_);
    relateChild_.AddRelationLink("CHI:PARENTID", "PAR:ID");
    relateChild_.AddRelation(relateGrand_, updateMode, deleteMode, grand_.Key(2));
    relateChild_.AddRelationLink("CHI:ID", "GRA:CHILDID");
  }

  // Parents 1 and 2; children 10, 11 of parent 1 and 20 of parent 2; grandchildren 100, 101
  // of child 10 and 200 of child 20.
  void Fill() {
    auto add = [](files::FileDescriptor& f, std::vector<int32_t> values) {
      f.ClearRecord();
      for (size_t i = 0; i < values.size(); ++i) SetLong(f, int(i + 1), values[i]);
      files::Add(f);
      ASSERT_EQ(ERRORCODE(), 0);
    };
    for (auto* f : {&parent_, &child_, &grand_}) {
      files::Create(*f);
      files::Open(*f, 0x42);
      ASSERT_EQ(ERRORCODE(), 0);
    }
    add(parent_, {1});
    add(parent_, {2});
    add(child_, {10, 1});
    add(child_, {11, 1});
    add(child_, {20, 2});
    add(grand_, {100, 10});
    add(grand_, {101, 10});
    add(grand_, {200, 20});
    for (auto* f : {&parent_, &child_, &grand_}) files::Close(*f);
  }

  // The ids stored in a file, in key-1 order, with the value of field `second` when given.
  std::vector<std::pair<int32_t, int32_t>> Rows(files::FileDescriptor& f, int second = 0) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    // Called while no manager has the file open.
    files::Share(f, 0x42);
    files::Set(f.Key(1));
    while (files::Next(f), ERRORCODE() == 0) {
      rows.emplace_back(LongOf(f, 1), second != 0 ? LongOf(f, second) : 0);
    }
    files::Close(f);
    return rows;
  }

  // Reads the record of `f` whose key-1 value is `id` (through its manager's thread state).
  bool Read(FileManager& manager, files::FileDescriptor& f, int32_t id) {
    f.ClearRecord();
    SetLong(f, 1, id);
    return manager.TryFetch(f.Key(1)) == 0;
  }

  std::string parentPath_, childPath_, grandPath_;
  files::FileDescriptor parent_, child_, grand_;
  FileManager accessParent_, accessChild_, accessGrand_;
  RelationManager relateParent_, relateChild_, relateGrand_;
};

}  // namespace mivo::testing
