// Stations at once on one shared file, each station a process of its own (fork), for a bounded
// time (MIVO_STRESS_SECONDS, default 18 s; seeds logged, MIVO_STRESS_SEED overrides):
//
// - Four stations add, change and delete records of their own id range, alone and in
//   transactions that they commit or roll back at random, and add to shared counter records
//   under HOLD and under WATCH. Each keeps a side log of what it saw committed. Afterwards the
//   file walks clean, every station's range holds exactly what its log says, and every counter
//   holds the number of additions the logs report (a lost update shows as a wrong total).
// - Writers commit record pairs (added together, renamed together) while one station reads in
//   key order: within one consistent view (LOGOUT) a pair is seen whole or not at all and its
//   halves carry the same generation; outside one, a later half is never older than the earlier.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/transaction.h"
#include "runtime/files/wmk/physical_file.h"
#include "tests/runtime/files/wmk/driver_test_files.h"
#include "tests/runtime/files/wmk/stress_support.h"

namespace mivo::wmk::stress {
namespace {

using namespace mivo::files;
using testing::PersonId;
using testing::PersonName;
using testing::SetPerson;

constexpr int32_t kShared = AccessMode::ReadWrite | AccessMode::DenyNone;
constexpr int kStations = 4;
constexpr int kCounters = 4;
constexpr int32_t kCounterBase = 1;  // counter c has id kCounterBase + c

using Clock = std::chrono::steady_clock;

// Ids of station s's own records.
int32_t OwnId(int station, int n) { return 1000000 * (station + 1) + n; }
int StationOf(int32_t id) { return id >= 1000000 ? id / 1000000 - 1 : -1; }

std::string MemoText(FileDescriptor& f) {
  const auto& memo = f.MemoBuffer(1);
  std::string text(memo.begin(), memo.end());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

void SetMemo(FileDescriptor& f, const std::string& text) {
  auto& memo = f.MemoBuffer(1);
  std::fill(memo.begin(), memo.end(), uint8_t(' '));
  for (size_t i = 0; i < text.size() && i < memo.size(); ++i) memo[i] = uint8_t(text[i]);
}

bool GetId(FileDescriptor& f, int32_t id) {
  SetPerson(f, id, "");
  Get(f, f.Key(1));
  return ERRORCODE() == 0;
}

// Runs `body` in a child process; Wait() gives its exit status (0: all went well).
class Child {
 public:
  explicit Child(const std::function<int()>& body) {
    std::cout.flush();
    std::fflush(stdout);
    pid_ = fork();
    if (pid_ == 0) {
      int code = 99;
      try {
        code = body();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "station stopped by an exception: %s\n", e.what());
        std::fflush(stderr);
        code = 98;
      }
      _exit(code);  // without flushing what the parent had buffered before the fork
    }
  }
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }

 private:
  pid_t pid_ = -1;
};

// What a station reports in its own words: a text file the parent reads after the end.
class Report {
 public:
  explicit Report(const std::string& path) : out_(path, std::ios::trunc) {}
  // A line of the side log, on disk before the station goes on.
  void Line(const std::string& line) {
    out_ << line << '\n';
    out_.flush();
  }

 private:
  std::ofstream out_;
};

class Stations : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("shared.wmk");
    FileDescriptor f = testing::DeclarePeople(&path);
    Create(f);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    Open(f, kShared);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    for (int c = 0; c < kCounters; ++c) {
      SetPerson(f, kCounterBase + c, "0");
      Add(f);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    }
    Close(f);
  }

  ScratchDir dir;
  std::string path;
};

// --- Four stations, own ranges and shared counters ---------------------------------------

// One station's work until `deadline`. The side log lines:
//   A id name memo | P id name memo | D id   (own records, as committed)
//   C counter                                (one addition to a counter, committed)
//   X text                                   (something that must not happen)
int StationWork(const std::string& path, int station, uint64_t seed, Clock::time_point deadline,
                const std::string& logPath, bool mixCounters) {
  Report log(logPath);
  std::mt19937_64 rng(seed);
  FileDescriptor f = testing::DeclarePeople(&path);
  Open(f, kShared);
  if (ERRORCODE() != 0) {
    log.Line("X open " + std::to_string(ERRORCODE()));
    return 1;
  }
  std::map<int32_t, std::pair<std::string, std::string>> mine;  // id -> name, memo (committed)
  int next = 1;
  int unexpected = 0;
  auto pick = [&](int n) { return int(rng() % uint64_t(n)); };
  auto fail = [&](const std::string& what) {
    ++unexpected;
    log.Line("X " + what + " " + std::to_string(ERRORCODE()) + " " + ERROR() + " " + FILEERROR());
  };
  auto memoFor = [&](int32_t id) {
    const int length = pick(4) == 0 ? 300 + pick(280) : pick(40);
    return std::string(size_t(length), char('a' + (id + pick(26)) % 26));
  };
  auto randomOwn = [&]() -> int32_t {
    if (mine.empty()) return 0;
    auto it = mine.begin();
    std::advance(it, pick(int(mine.size())));
    return it->first;
  };
  // A counter addition under HOLD (retrying while another station holds it).
  auto addHeld = [&](int counter) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      Hold(f);
      if (!GetId(f, kCounterBase + counter)) {
        const int error = ERRORCODE();
        Release(f);
        if (error == errors::RecordHeld) {
          std::this_thread::sleep_for(std::chrono::microseconds(200 + pick(800)));
          continue;
        }
        return fail("hold get counter");
      }
      const long value = std::stol(PersonName(f));
      FieldFromText(f.Field(2), std::to_string(value + 1));
      Put(f);
      const int error = ERRORCODE();
      Release(f);
      if (error != 0) return fail("put held counter (" + std::to_string(error) + ")");
      log.Line("C " + std::to_string(counter));
      return;
    }
    log.Line("N hold never had");  // counted, not a fault on its own
  };
  // A counter addition under WATCH: a change by another station in between refuses the PUT.
  auto addWatched = [&](int counter) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      Watch(f);
      if (!GetId(f, kCounterBase + counter)) return fail("watch get counter");
      const long value = std::stol(PersonName(f));
      FieldFromText(f.Field(2), std::to_string(value + 1));
      Put(f);
      const int error = ERRORCODE();
      if (error == errors::ChangedByAnotherStation || error == errors::RecordHeld ||
          error == errors::AccessDenied) {
        std::this_thread::sleep_for(std::chrono::microseconds(100 + pick(500)));
        continue;
      }
      if (error != 0) return fail("put watched counter");
      log.Line("C " + std::to_string(counter) + " watched");
      return;
    }
    log.Line("N watch never went through");
  };
  // Own-record changes; `staged` collects the log lines (written when they are committed) and
  // `view` the records as they would be afterwards.
  using View = std::map<int32_t, std::pair<std::string, std::string>>;
  auto ownChange = [&](View& view, std::vector<std::string>& staged) -> bool {
    const int what = pick(view.empty() ? 1 : 3);
    if (what == 0) {
      const int32_t id = OwnId(station, next++);
      const std::string name = "s" + std::to_string(station) + " n" + std::to_string(id % 1000000);
      const std::string memo = memoFor(id);
      SetPerson(f, id, name, memo);
      Add(f);
      if (ERRORCODE() != 0) return fail("add"), false;
      view[id] = {name, memo};
      staged.push_back("A " + std::to_string(id));
      return true;
    }
    auto it = view.begin();
    std::advance(it, pick(int(view.size())));
    const int32_t id = it->first;
    if (!GetId(f, id)) return fail("get own " + std::to_string(id)), false;
    if (PersonName(f) != it->second.first || MemoText(f) != it->second.second) {
      ++unexpected;
      log.Line("X own record " + std::to_string(id) + " reads '" + PersonName(f) + "' instead of '" +
               it->second.first + "'");
    }
    if (what == 1) {
      const std::string name = "s" + std::to_string(station) + " p" + std::to_string(pick(100000));
      const std::string memo = memoFor(id);
      FieldFromText(f.Field(2), name);
      SetMemo(f, memo);
      Put(f);
      if (ERRORCODE() != 0) return fail("put own"), false;
      view[id] = {name, memo};
      staged.push_back("P " + std::to_string(id));
    } else {
      Delete(f);
      if (ERRORCODE() != 0) return fail("delete own"), false;
      view.erase(id);
      staged.push_back("D " + std::to_string(id));
    }
    return true;
  };
  auto commitLines = [&](const View& view, const std::vector<std::string>& staged) {
    for (const std::string& line : staged) {
      const int32_t id = std::stoi(line.substr(2));
      auto now = view.find(id);
      if (line[0] == 'D') log.Line(line);
      else if (now != view.end()) log.Line(line + " " + now->second.first + "|" + now->second.second);
      // else: deleted later in the same transaction, its D line follows
    }
  };

  long operations = 0, transactions = 0, rolledBack = 0;
  while (Clock::now() < deadline) {
    ++operations;
    const int what = pick(10);
    if (what < 3) {
      View view = mine;
      std::vector<std::string> staged;
      if (ownChange(view, staged)) {
        commitLines(view, staged);
        mine = view;
      }
    } else if (what < 6) {
      // Unmixed: counters 0 and 1 are added to under HOLD only, 2 and 3 under WATCH only.
      const int counter = mixCounters ? pick(kCounters) : (what < 5 ? 0 : 2) + pick(2);
      if (what < 5) addHeld(counter);
      else addWatched(counter);
    } else if (what < 7) {
      // A read of a record of its own by pointer-free key access and a short key-order walk.
      const int32_t id = randomOwn();
      if (id != 0) {
        if (!GetId(f, id)) fail("get own");
        else if (PersonName(f) != mine[id].first) {
          ++unexpected;
          log.Line("X own record " + std::to_string(id) + " reads '" + PersonName(f) + "'");
        }
      }
      Set(f.Key(1));
      for (int i = 0; i < 20; ++i) {
        Next(f);
        if (ERRORCODE() != 0) break;
      }
    } else {
      // A transaction: a few own changes, committed or rolled back.
      ++transactions;
      Logout(0, {&f});
      if (ERRORCODE() != 0) {
        fail("logout");
        continue;
      }
      View view = mine;
      std::vector<std::string> staged;
      bool ok = true;
      const int changes = 1 + pick(5);
      for (int i = 0; i < changes && ok; ++i) ok = ownChange(view, staged);
      if (!ok || pick(5) == 0) {
        Rollback();
        ++rolledBack;
        if (ERRORCODE() != 0) fail("rollback");
        continue;
      }
      Commit();
      if (ERRORCODE() != 0) {
        fail("commit");
        Rollback();
        continue;
      }
      commitLines(view, staged);
      mine = view;
    }
  }
  // Everything of its own is still there, read back by this station.
  for (const auto& [id, values] : mine) {
    if (!GetId(f, id)) fail("final get own " + std::to_string(id));
  }
  Close(f);
  log.Line("E " + std::to_string(operations) + " " + std::to_string(transactions) + " " +
           std::to_string(rolledBack) + " " + std::to_string(unexpected));
  return unexpected == 0 ? 0 : 1;
}

void RunFourStations(const std::string& path, const ScratchDir& dir, bool mixCounters, int seconds) {
  const uint64_t seed = StressSeed(uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000);
  std::cout << "[ stations ] seed " << seed << ", " << seconds << " s, " << kStations << " stations\n";
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::unique_ptr<Child>> children;
  for (int s = 0; s < kStations; ++s) {
    const std::string logPath = dir.File("station" + std::to_string(s) + ".log");
    children.push_back(std::make_unique<Child>(
        [&, s, logPath] { return StationWork(path, s, seed * 10 + uint64_t(s), deadline, logPath, mixCounters); }));
  }
  std::vector<int> codes;
  for (auto& child : children) codes.push_back(child->Wait());

  // The side logs: what each station saw committed.
  std::map<int32_t, std::string> expected;  // own id -> "name|memo"
  std::vector<long> additions(kCounters, 0);
  long operations = 0, transactions = 0, rolledBack = 0, unheld = 0;
  for (int s = 0; s < kStations; ++s) {
    EXPECT_EQ(codes[s], 0) << "station " << s << " (seed " << seed * 10 + uint64_t(s) << ")";
    std::ifstream in(dir.File("station" + std::to_string(s) + ".log"));
    std::string line;
    bool ended = false;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      std::istringstream words(line.substr(2));
      switch (line[0]) {
        case 'A':
        case 'P': {
          int32_t id = 0;
          words >> id;
          expected[id] = line.substr(line.find(' ', 2) + 1);
          break;
        }
        case 'D': {
          int32_t id = 0;
          words >> id;
          expected.erase(id);
          break;
        }
        case 'C': {
          int counter = 0;
          words >> counter;
          ++additions.at(size_t(counter));
          break;
        }
        case 'N':
          ++unheld;
          break;
        case 'E': {
          long o = 0, t = 0, r = 0, u = 0;
          words >> o >> t >> r >> u;
          operations += o;
          transactions += t;
          rolledBack += r;
          ended = true;
          break;
        }
        case 'X':
          ADD_FAILURE() << "station " << s << " (seed " << seed * 10 + uint64_t(s) << "): " << line.substr(2);
          break;
      }
    }
    EXPECT_TRUE(ended) << "station " << s << " did not finish its log";
  }
  long totalAdditions = 0;
  for (long a : additions) totalAdditions += a;
  std::cout << "[ stations ] " << operations << " operations, " << transactions << " transactions ("
            << rolledBack << " rolled back), " << totalAdditions << " counter additions, " << expected.size()
            << " own records at the end, " << unheld << " gave up waiting\n";
  EXPECT_GT(operations, 100);

  // The file: a clean walk, the counters, and every station's range as its log says.
  FileDescriptor f = testing::DeclarePeople(&path);
  const TableWalk walk = WalkPeople(f, kShared);
  EXPECT_TRUE(walk.Clean()) << Describe(walk.State(), 30);
  Open(f, kShared);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  long totalSeen = 0;
  for (int c = 0; c < kCounters; ++c) {
    ASSERT_TRUE(GetId(f, kCounterBase + c)) << ERROR();
    const long value = std::stol(PersonName(f));
    totalSeen += value;
    EXPECT_EQ(value, additions[size_t(c)]) << "counter " << c;
  }
  EXPECT_EQ(totalSeen, totalAdditions) << "counter additions lost or made up";
  std::map<int32_t, std::string> found;
  Set(f.Key(1));
  for (Next(f); ERRORCODE() == 0; Next(f)) {
    const int32_t id = PersonId(f);
    if (StationOf(id) >= 0) found[id] = PersonName(f) + "|" + MemoText(f);
  }
  EXPECT_EQ(ERRORCODE(), errors::RecordNotAvailable);
  Close(f);
  size_t shown = 0;
  for (const auto& [id, values] : expected) {
    auto it = found.find(id);
    if (it == found.end()) {
      if (shown++ < 10) ADD_FAILURE() << "record " << id << " committed as '" << values << "' is missing";
    } else if (it->second != values) {
      if (shown++ < 10) ADD_FAILURE() << "record " << id << " reads '" << it->second << "', committed '" << values << "'";
    }
  }
  for (const auto& [id, values] : found) {
    if (!expected.count(id) && shown++ < 10) ADD_FAILURE() << "record " << id << " ('" << values << "') was never committed";
  }
  EXPECT_EQ(shown, 0u) << "of " << expected.size() << " records the logs expect";
}

TEST_F(Stations, FourStationsKeepTheirOwnChangesAndNoCounterAdditionIsLost) {
  RunFourStations(path, dir, false, StressSeconds(18));
}

// The same with every counter added to under HOLD by some stations and under WATCH (a plain
// PUT) by others (this once lost additions: see HeldReadDoesNotSeeAChangeAboutToCommit).
TEST_F(Stations, FourStationsMixingHoldAndWatchOnTheSameCounters) {
  RunFourStations(path, dir, true, StressSeconds(18));
}

// --- Pairs committed together, a reader in key order ---------------------------------------

// Pair k of writer w: ids base, base + 1 (adjacent in key order); the name is "g<generation>".
int32_t PairId(int writer, int k) { return 10000 * (writer + 1) + 2 * k; }

int PairWriter(const std::string& path, int writer, uint64_t seed, Clock::time_point deadline,
               const std::string& logPath) {
  Report log(logPath);
  std::mt19937_64 rng(seed);
  FileDescriptor f = testing::DeclarePeople(&path);
  Open(f, kShared);
  if (ERRORCODE() != 0) return log.Line("X open"), 1;
  std::vector<int> generation;  // per pair of this writer
  long commits = 0;
  int unexpected = 0;
  while (Clock::now() < deadline) {
    Logout(0, {&f});
    if (ERRORCODE() != 0) {
      ++unexpected;
      log.Line("X logout " + std::to_string(ERRORCODE()));
      continue;
    }
    int k = 0, gen = 0;
    bool ok = true;
    if (generation.size() < 60 && (generation.empty() || rng() % 3 == 0)) {
      k = int(generation.size());
      for (int half = 0; half < 2 && ok; ++half) {
        SetPerson(f, PairId(writer, k) + half, "g0", std::string(size_t(rng() % 500), 'p'));
        Add(f);
        ok = ERRORCODE() == 0;
      }
    } else {
      k = int(rng() % generation.size());
      gen = generation[size_t(k)] + 1;
      for (int half = 0; half < 2 && ok; ++half) {
        ok = GetId(f, PairId(writer, k) + half);
        if (ok) {
          FieldFromText(f.Field(2), "g" + std::to_string(gen));
          Put(f);
          ok = ERRORCODE() == 0;
        }
      }
    }
    if (!ok) {
      ++unexpected;
      log.Line("X pair change " + std::to_string(ERRORCODE()) + " " + ERROR());
      Rollback();
      continue;
    }
    Commit();
    if (ERRORCODE() != 0) {
      ++unexpected;
      log.Line("X commit " + std::to_string(ERRORCODE()));
      Rollback();
      continue;
    }
    ++commits;
    if (size_t(k) == generation.size()) generation.push_back(0);
    else generation[size_t(k)] = gen;
  }
  Close(f);
  log.Line("E " + std::to_string(commits));
  return unexpected == 0 ? 0 : 1;
}

TEST_F(Stations, ReaderInKeyOrderNeverSeesAMixOfTwoCommits) {
  const int seconds = std::max(3, StressSeconds(18) / 2);
  const uint64_t seed = StressSeed(uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000);
  std::cout << "[ stations ] pairs: seed " << seed << ", " << seconds << " s, 3 writers and a reader\n";
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::unique_ptr<Child>> writers;
  for (int w = 0; w < 3; ++w) {
    const std::string logPath = dir.File("writer" + std::to_string(w) + ".log");
    writers.push_back(std::make_unique<Child>(
        [&, w, logPath] { return PairWriter(path, w, seed * 10 + uint64_t(w), deadline, logPath); }));
  }
  const std::string readerLog = dir.File("reader.log");
  Child reader([&] {
    Report log(readerLog);
    FileDescriptor f = testing::DeclarePeople(&path);
    Open(f, kShared);
    if (ERRORCODE() != 0) return log.Line("X open"), 1;
    std::map<int32_t, int> lastSeen;  // pair id -> highest generation seen so far
    long scans = 0, viewScans = 0, pairsSeen = 0;
    int bad = 0;
    auto complain = [&](const std::string& text) {
      if (++bad <= 20) log.Line("X " + text);
    };
    while (Clock::now() < deadline) {
      const bool oneView = scans % 2 == 0;  // every other scan inside one consistent view
      if (oneView) {
        Logout(0, {&f});
        if (ERRORCODE() != 0) {
          complain("logout " + std::to_string(ERRORCODE()));
          continue;
        }
      }
      std::vector<std::pair<int32_t, int>> seen;  // id, generation, in key order
      Set(f.Key(1));
      for (Next(f); ERRORCODE() == 0 && Clock::now() < deadline; Next(f)) {
        const int32_t id = PersonId(f);
        if (id < 10000) continue;
        seen.emplace_back(id, std::stoi(PersonName(f).substr(1)));
      }
      const int endError = ERRORCODE();
      if (oneView) Rollback();
      if (endError == 0) break;  // the time is up in mid-scan: its tail is not judged
      if (endError != errors::RecordNotAvailable) complain("scan ended with " + std::to_string(endError));
      ++scans;
      if (oneView) ++viewScans;
      // Pairs: a first half is followed by its second half.
      for (size_t i = 0; i < seen.size(); ++i) {
        const auto [id, gen] = seen[i];
        const bool first = id % 2 == 0;
        if (first) {
          ++pairsSeen;
          if (i + 1 >= seen.size() || seen[i + 1].first != id + 1) {
            complain("pair " + std::to_string(id) + " seen without its second half" +
                     (oneView ? " (one view)" : ""));
            continue;
          }
          const int second = seen[i + 1].second;
          if (oneView ? second != gen : second < gen) {
            complain("pair " + std::to_string(id) + " halves at generations " + std::to_string(gen) + " and " +
                     std::to_string(second) + (oneView ? " (one view)" : ""));
          }
          ++i;
        } else if (oneView) {
          complain("second half " + std::to_string(id) + " seen without the first (one view)");
        }
        if (lastSeen[id - (first ? 0 : 1)] > gen) {
          complain("pair " + std::to_string(id) + " went back to generation " + std::to_string(gen));
        }
        lastSeen[id - (first ? 0 : 1)] = std::max(lastSeen[id - (first ? 0 : 1)], gen);
      }
    }
    Close(f);
    log.Line("E " + std::to_string(scans) + " " + std::to_string(viewScans) + " " + std::to_string(pairsSeen));
    return bad == 0 ? 0 : 1;
  });
  const int readerCode = reader.Wait();
  std::vector<int> writerCodes;
  for (auto& w : writers) writerCodes.push_back(w->Wait());

  auto show = [&](const std::string& name, const std::string& file, std::string* ended) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("X ", 0) == 0) ADD_FAILURE() << name << " (seed " << seed << "): " << line.substr(2);
      if (line.rfind("E ", 0) == 0) *ended = line.substr(2);
    }
  };
  std::string readerEnd, writerEnds;
  show("reader", readerLog, &readerEnd);
  EXPECT_EQ(readerCode, 0);
  for (int w = 0; w < 3; ++w) {
    std::string end;
    show("writer " + std::to_string(w), dir.File("writer" + std::to_string(w) + ".log"), &end);
    EXPECT_EQ(writerCodes[size_t(w)], 0);
    EXPECT_FALSE(end.empty()) << "writer " << w << " did not finish";
    writerEnds += " " + end;
  }
  EXPECT_FALSE(readerEnd.empty());
  std::cout << "[ stations ] reader: scans, scans in one view, pairs seen: " << readerEnd
            << "; commits per writer:" << writerEnds << "\n";
  FileDescriptor f = testing::DeclarePeople(&path);
  const TableWalk walk = WalkPeople(f, kShared);
  EXPECT_TRUE(walk.Clean()) << Describe(walk.State(), 30);
}

// --- Found by the stations -----------------------------------------------------------------

// A lost update between a plain PUT and a HOLD (found with counters added to under HOLD by some
// stations and under WATCH by others): PUT once let the record's lock byte go before the
// operation committed, and the commit then waited for the writer lock. Meanwhile another
// station's held GET read the record as it still was on disk and got the hold; once the first
// commit was through, the holder's PUT wrote its value over the committed change without any
// error. Reproduced by keeping one reader slot taken (a byte-range lock of the test process)
// so that station B's PUT waits in its commit while station A reads with HOLD. The record
// stays locked until the change is committed (the held GET gets 43, or waits), so A never
// holds a value older than a committed one.
TEST_F(Stations, HeldReadDoesNotSeeAChangeAboutToCommit) {
  const std::string bLog = dir.File("b.log"), aLog = dir.File("a.log");
  // A reader slot taken: commits wait until it goes.
  const int raw = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(raw, 0);
  struct flock slot {};
  slot.l_type = F_RDLCK;
  slot.l_whence = SEEK_SET;
  slot.l_start = off_t(kLockBase + 700);
  slot.l_len = 1;
  ASSERT_EQ(fcntl(raw, F_SETLK, &slot), 0);
  Child b([&] {
    Report log(bLog);
    FileDescriptor f = testing::DeclarePeople(&path);
    Open(f, kShared);
    if (!GetId(f, kCounterBase)) return 1;
    FieldFromText(f.Field(2), "by B");
    Put(f);  // waits in its commit for the slot
    log.Line(std::to_string(ERRORCODE()));
    Close(f);
    return 0;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Child a([&] {
    Report log(aLog);
    FileDescriptor f = testing::DeclarePeople(&path);
    Open(f, kShared);
    Hold(f);
    const bool held = GetId(f, kCounterBase);
    log.Line(std::to_string(held ? 0 : ERRORCODE()) + " " + (held ? PersonName(f) : std::string("-")));
    if (!held) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // B's commit goes through
    FieldFromText(f.Field(2), "A after " + PersonName(f));
    Put(f);
    log.Line(std::to_string(ERRORCODE()));
    Release(f);
    Close(f);
    return 0;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  slot.l_type = F_UNLCK;
  fcntl(raw, F_SETLK, &slot);
  ::close(raw);
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(a.Wait(), 0);
  auto lines = [](const std::string& file) {
    std::vector<std::string> all;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  };
  const auto bLines = lines(bLog), aLines = lines(aLog);
  ASSERT_EQ(bLines.size(), 1u);
  EXPECT_EQ(bLines[0], "0") << "B's PUT";
  ASSERT_GE(aLines.size(), 1u);
  FileDescriptor f = testing::DeclarePeople(&path);
  Open(f, kShared);
  ASSERT_TRUE(GetId(f, kCounterBase));
  const std::string final = PersonName(f);
  Close(f);
  // A either did not get the hold, or read B's value; B's committed change is never lost.
  if (aLines[0].rfind("0 ", 0) == 0) {
    EXPECT_EQ(aLines[0], "0 by B") << "A held a value older than B's committed change";
    EXPECT_EQ(final, "A after by B");
  } else {
    EXPECT_EQ(final, "by B");
  }
}

}  // namespace
}  // namespace mivo::wmk::stress
