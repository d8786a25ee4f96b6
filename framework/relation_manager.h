// The relation manager: one file together with its relations to other files.
//
// It opens and closes a file with every file related to it, and updates and deletes records
// under referential-integrity rules: when a parent's linking fields change or the parent is
// deleted, its children are restricted, cleared or changed along with it, recursively through
// the relation graph, optionally inside one transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/file_manager.h"
#include "framework/field_pairs.h"

namespace mivo {

// Referential-integrity modes, per relation and kind of operation.
constexpr uint8_t RINone = 0;
constexpr uint8_t RIClear = 1;
constexpr uint8_t RIRestrict = 2;
constexpr uint8_t RICascade = 3;

class RelationManager;

// One relation, in the order relations were added.
struct RelationRow {
  RelationManager* File = nullptr;            // the related file's manager
  std::unique_ptr<BufferedPairsClass> Fields;  // (this file's field, the related file's field)
  files::KeyDescriptor* HisKey = nullptr;     // none when this file is the child (a lookup)
  uint8_t UpdateMode = RINone;
  uint8_t DeleteMode = RINone;
  // The linking fields as field numbers (mine, his): the pairs are re-pointed at the running
  // thread's record buffers before each use.
  std::vector<std::pair<int, int>> Links;
};

class RelationManager {
 public:
  RelationManager() = default;
  RelationManager(const RelationManager&) = delete;
  RelationManager& operator=(const RelationManager&) = delete;

  void Init(FileManager& file, uint8_t useLogout);

  // Relations. A relation to a child names the child's key whose leading components are the
  // linking fields; a lookup of the parent has none. Links are then added in that key's
  // component order, by field label ("PAR:ID", "CHI:PARENTID").
  void AddRelation(RelationManager& file);
  void AddRelation(RelationManager& file, uint8_t updateMode, uint8_t deleteMode,
                   files::KeyDescriptor& hisKey);
  void AddRelationLink(std::string_view myField, std::string_view hisField);

  // --- Virtual operations, in slot order ---------------------------------------------------
  virtual uint8_t CancelAutoInc();
  virtual uint8_t Close(uint8_t cascading = 0);
  virtual uint8_t Delete(uint8_t query = 1);
  virtual uint8_t DeleteSecondary(files::KeyDescriptor& hisKey, BufferedPairsClass& pairs,
                                  uint8_t mode);
  virtual void Kill();
  virtual uint8_t Open(uint8_t cascading = 0);
  virtual void Save();
  virtual void SetQuickScan(uint8_t on, uint8_t propagate = 0);
  virtual uint8_t Update(uint8_t fromForm = 0);
  virtual uint8_t UpdateSecondary(files::KeyDescriptor& hisKey, BufferedPairsClass& pairs,
                                  uint8_t mode);
  virtual ~RelationManager();

  // Enlist files in the coming transaction.
  uint8_t LogoutPrime();
  uint8_t LogoutUpdate();
  uint8_t LogoutDelete();
  uint8_t OpenCloseServer(uint8_t cascading, bool opening);
  uint8_t CascadeUpdates();

  // Fields, in declaration order.
  FileManager* Me = nullptr;
  std::unique_ptr<std::vector<RelationRow>> Relations;
  RelationManager* AliasFile = nullptr;
  uint8_t UseLogout = 0;
  int32_t LastTouched = 0;

  // The sweep counter shared by all relation managers.
  static int32_t Epoc;

 private:
  // Points the row's pairs at the running thread's buffers.
  BufferedPairsClass& Pairs(RelationRow& row);
  // Positions of the records of this file whose linking fields (the right side of `pairs`)
  // hold the values that `assign` puts there; at most `limit` of them. 0, or the level of a
  // failed read (already shown).
  uint8_t FindChildren(files::KeyDescriptor& hisKey, BufferedPairsClass& pairs, bool fromBuffer,
                       size_t limit, std::vector<std::string>* positions);
  void RollbackIfFramed();
  // Ends a transaction left open by a failure below this manager.
  static void AbandonTransaction();
  uint8_t StartTransaction(bool deleting);
};

}  // namespace mivo
