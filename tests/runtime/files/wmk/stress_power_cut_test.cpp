// Power cuts at every write and flush of a workload: every write, truncate and flush of a run is
// recorded, and for each moment the files are rebuilt as the disk could hold them (the synced
// state plus any subset of the unsynced writes, reordered, torn at 512-byte sectors). Each
// image must open, read-only and with recovery, in the state before or after the commit in
// progress, every file of a transaction alike, with a clean consistency walk. Where an image
// needs recovery, the recovery is recorded too and cut again at each of its own moments.
//
// Small workloads are enumerated exhaustively; the larger one is sampled with a fixed seed
// (MIVO_STRESS_SEED overrides it; MIVO_STRESS_SCALE multiplies the samples).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <map>
#include <set>
#include <sstream>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/platform/faulty_file_system.h"
#include "tests/runtime/files/wmk/driver_test_files.h"
#include "tests/runtime/files/wmk/stress_workload.h"

namespace mivo::wmk::stress {
namespace {

using namespace mivo::files;
using platform::IoEvent;
using platform::IoRecording;
using platform::PendingChoice;

constexpr int32_t kReadShared = AccessMode::ReadOnly | AccessMode::DenyNone;
constexpr int32_t kWriteShared = AccessMode::ReadWrite | AccessMode::DenyNone;
// Read-only, others denied writing: no station can commit meanwhile, so an operation takes no
// lock and reads no header (a large file's walk is several times quicker).
constexpr int32_t kReadAlone = AccessMode::ReadOnly | AccessMode::DenyWrite;

// One way every recorded file could look after a power cut.
using ImageChoice = std::vector<std::vector<PendingChoice>>;  // per recorded path

struct Scenario {
  std::vector<std::string> names;
  int records = 0;
  int memoBytes = 0;
  std::vector<Step> steps;
  bool exhaustive = true;
  size_t capPerMoment = 0;  // images per moment beyond which a moment is sampled
  size_t samplesPerMoment = 0;
  uint64_t seed = 1;
  size_t recoveryCuts = 0;  // moments of a recovery cut (0: every one), else chosen at random
  int seconds = 40;  // time budget (MIVO_STRESS_SECONDS overrides); a run that reaches it stops
};

struct Tally {
  size_t moments = 0, images = 0, repeated = 0, recoveries = 0, recoveryImages = 0;
};

size_t SectorsOf(const IoEvent& e) {
  if (e.kind != IoEvent::Kind::Write || e.data.empty()) return 1;
  const uint64_t first = e.offset / 512, last = (e.offset + e.data.size() - 1) / 512;
  return size_t(last - first + 1);
}

// The ways one pending write may land: whole, torn after or before each sector boundary, and
// for writes of up to four sectors every combination.
std::vector<uint64_t> MaskOptions(const IoEvent& e) {
  const size_t sectors = std::min<size_t>(SectorsOf(e), 63);
  std::vector<uint64_t> masks{~uint64_t{0}};
  if (e.kind != IoEvent::Kind::Write || sectors < 2) return masks;
  const uint64_t all = (uint64_t{1} << sectors) - 1;
  if (sectors <= 4) {
    for (uint64_t m = 1; m < all; ++m) masks.push_back(m);
    return masks;
  }
  for (size_t cut = 1; cut < sectors; ++cut) {
    const uint64_t head = (uint64_t{1} << cut) - 1;
    masks.push_back(head);
    masks.push_back(all & ~head);
  }
  return masks;
}

// Every landing of the pending events of one file, up to `cap` (then nothing: sample instead).
// Subsets in program order with every tear, and each subset of two or more in reverse order.
bool EnumerateLandings(const std::vector<IoEvent>& pending, size_t cap, std::vector<std::vector<PendingChoice>>* out) {
  out->clear();
  if (pending.size() > 16) return false;
  for (uint64_t subset = 0; subset < (uint64_t{1} << pending.size()); ++subset) {
    std::vector<size_t> chosen;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (subset & (uint64_t{1} << i)) chosen.push_back(i);
    }
    // Every combination of tears over the chosen writes.
    std::vector<std::vector<uint64_t>> masks;
    for (size_t i : chosen) masks.push_back(MaskOptions(pending[i]));
    std::vector<size_t> pick(chosen.size(), 0);
    for (;;) {
      std::vector<PendingChoice> landing;
      for (size_t j = 0; j < chosen.size(); ++j) landing.push_back({chosen[j], masks[j][pick[j]]});
      out->push_back(landing);
      if (out->size() > cap) return false;
      size_t j = 0;
      while (j < pick.size() && ++pick[j] == masks[j].size()) pick[j++] = 0;
      if (j == pick.size()) break;
    }
    if (chosen.size() >= 2) {
      std::vector<PendingChoice> reversed;
      for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) reversed.push_back({*it, ~uint64_t{0}});
      out->push_back(reversed);
    }
  }
  return out->size() <= cap;
}

// A random landing: each pending event with probability 1/2, shuffled, a write torn one time
// in four.
std::vector<PendingChoice> RandomLanding(const std::vector<IoEvent>& pending, std::mt19937_64& rng) {
  std::vector<PendingChoice> landing;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (rng() % 2 == 0) continue;
    uint64_t mask = ~uint64_t{0};
    const size_t sectors = SectorsOf(pending[i]);
    if (sectors > 1 && rng() % 4 == 0) mask = rng() & ((uint64_t{1} << std::min<size_t>(sectors, 63)) - 1);
    landing.push_back({i, mask});
  }
  std::shuffle(landing.begin(), landing.end(), rng);
  return landing;
}

bool NeedsRecovery(const std::string& image) {
  if (image.size() < 14) return false;
  auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(image[at])) | uint32_t(uint8_t(image[at + 1])) << 8 |
           uint32_t(uint8_t(image[at + 2])) << 16 | uint32_t(uint8_t(image[at + 3])) << 24;
  };
  return le32(6) != le32(10);
}

// What a set of files holds of some records, read by point reads only: per file the record
// count of the table and of each key, and per id the record's row as the consistency walk
// writes it ("recno id name memo") or "absent". Far cheaper than a walk of a large file.
struct FilesProbe {
  std::vector<std::string> counts;                 // per file
  std::vector<std::map<int32_t, std::string>> rows;  // per file: id -> row
  bool operator==(const FilesProbe&) const = default;
};

FilesProbe Probe(PeopleFiles& files, int32_t mode, const std::vector<int32_t>& ids) {
  FilesProbe probe;
  for (size_t i = 0; i < files.Count(); ++i) {
    FileDescriptor& f = files.File(i);
    auto& rows = probe.rows.emplace_back();
    Open(f, mode);
    if (ERRORCODE() != 0) {
      probe.counts.push_back("open error " + std::to_string(ERRORCODE()));
      continue;
    }
    probe.counts.push_back("records " + std::to_string(Records(f)) + " " + std::to_string(Records(f.Key(1))) +
                           " " + std::to_string(Records(f.Key(2))));
    for (int32_t id : ids) {
      wmk::testing::SetPerson(f, id, "");
      Get(f, f.Key(1));
      if (ERRORCODE() == 0) {
        rows[id] = std::to_string(Pointer(f)) + " " + std::to_string(wmk::testing::PersonId(f)) + " " +
                   wmk::testing::PersonName(f) + " " + MemoDigest(f.MemoBuffer(1));
      } else {
        rows[id] = ERRORCODE() == 35 ? "absent" : "error " + std::to_string(ERRORCODE());
      }
    }
    Close(f);
  }
  return probe;
}

// `full` narrowed to the ids of `ids`.
FilesProbe Narrowed(const FilesProbe& full, const std::vector<int32_t>& ids) {
  FilesProbe part;
  part.counts = full.counts;
  for (const auto& rows : full.rows) {
    auto& narrowed = part.rows.emplace_back();
    for (int32_t id : ids) {
      auto it = rows.find(id);
      narrowed[id] = it == rows.end() ? "absent" : it->second;
    }
  }
  return part;
}

std::string DescribeProbe(const FilesProbe& probe) {
  std::string text;
  for (size_t i = 0; i < probe.counts.size(); ++i) {
    text += "\n  file " + std::to_string(i) + ": " + probe.counts[i];
    int shown = 0;
    for (const auto& [id, row] : probe.rows[i]) {
      if (shown++ == 6) break;
      text += "\n    " + std::to_string(id) + ": " + row;
    }
  }
  return text;
}

// The walk state a set of files must show: the rows of `base` with the rows of every probed id
// replaced by those of `probe` (absent ones left out), in record order.
FilesState Composed(const FilesState& base, const FilesProbe& probe) {
  FilesState state;
  size_t file = 0;
  for (size_t at = 0; at < base.size();) {
    state.push_back(base[at++]);  // "== name"
    std::map<int32_t, std::string> byRecord;
    for (; at < base.size() && base[at].rfind("== ", 0) != 0; ++at) {
      std::istringstream in(base[at]);
      int32_t recno = 0, id = 0;
      in >> recno >> id;
      if (!probe.rows[file].count(id)) byRecord[recno] = base[at];
    }
    for (const auto& [id, row] : probe.rows[file]) {
      if (row != "absent") byRecord[std::stoi(row)] = row;
    }
    for (const auto& [recno, row] : byRecord) state.push_back(row);
    ++file;
  }
  return state;
}

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    base = dir.File("base");
    work = dir.File("work");
    std::filesystem::create_directories(base);
    started = std::chrono::steady_clock::now();
  }

  bool OutOfTime() const {
    return std::chrono::steady_clock::now() - started > std::chrono::seconds(StressSeconds(budgetSeconds));
  }

  // Runs the scenario and checks every image; returns what was covered.
  Tally Run(Scenario& scenario) {
    Tally tally;
    budgetSeconds = scenario.seconds;
    recoveryCuts = scenario.recoveryCuts;
    PeopleFiles files(base, scenario.names);
    EXPECT_EQ(FillPeople(files, scenario.records, scenario.memoBytes), 0);

    // The states before and after each step, on the disk.
    CopyFolder(base, work);
    files.MoveTo(work);
    std::vector<FilesState> states{files.State(kReadShared)};
    for (const Step& step : scenario.steps) {
      EXPECT_EQ(step.run(files), 0) << step.name;
      states.push_back(files.State(kReadShared));
    }
    for (const FilesState& s : states) EXPECT_TRUE(PeopleFiles::Clean(s)) << Describe(s);
    for (size_t k = 1; k < states.size(); ++k) {
      if (scenario.steps[k - 1].changesRows) {
        EXPECT_NE(states[k - 1], states[k]) << scenario.steps[k - 1].name;
      } else {
        EXPECT_EQ(states[k - 1], states[k]) << scenario.steps[k - 1].name;
      }
    }

    // The same steps recorded.
    CopyFolder(base, work);
    platform::FaultyFileSystem faulty;
    platform::InstallFileSystem(&faulty);
    faulty.StartRecording();
    std::vector<size_t> boundaries;
    for (const Step& step : scenario.steps) {
      EXPECT_EQ(step.run(files), 0) << step.name;
      boundaries.push_back(faulty.Recording().EventCount());
    }
    faulty.StopRecording();
    platform::InstallFileSystem(nullptr);
    const IoRecording recording = faulty.Recording();
    EXPECT_EQ(files.State(kReadShared), states.back());
    const std::vector<std::string> paths = recording.Paths();

    std::mt19937_64 rng(scenario.seed);
    std::cout << "[ power cut ] " << scenario.steps.size() << " steps, " << recording.EventCount()
              << " events over " << paths.size() << " files, seed " << scenario.seed << "\n";
    // Sampled runs visit the moments in random order, so that a run stopped by its time
    // budget still covers every step.
    std::vector<size_t> moments;
    for (size_t n = 0; n <= recording.EventCount(); ++n) moments.push_back(n);
    if (!scenario.exhaustive) std::shuffle(moments.begin(), moments.end(), rng);
    for (size_t n : moments) {
      if (OutOfTime()) break;
      size_t step = 0;
      while (step < boundaries.size() && boundaries[step] < n) ++step;
      std::vector<const FilesState*> allowed{&states[step]};
      if (n > 0 && step + 1 < states.size()) allowed.push_back(&states[step + 1]);
      ++tally.moments;
      for (const ImageChoice& choice : Choices(recording, paths, n, scenario, rng)) {
        CheckImage(files, recording, paths, n, step, choice, allowed, scenario.steps[std::min(step, scenario.steps.size() - 1)].name,
                   rng, tally);
        if (::testing::Test::HasFailure() && tally.images > 0 && failuresShown++ > 5) return tally;
      }
    }
    if (OutOfTime()) std::cout << "[ power cut ] time budget reached: the run stopped early\n";
    std::cout << "[ power cut ] " << tally.moments << " moments, " << tally.images << " images, "
              << tally.recoveries << " recoveries cut at " << tally.recoveryImages << " moments ("
              << tally.repeated << " landings repeated an image already checked)\n";
    return tally;
  }

  // A large file: its states are too big to walk for every image. The state after any step is
  // the filled file (known without reading it) with the records the steps touch replaced;
  // those are probed after each step. Every image is checked by a probe of every record of
  // the commit in progress (it must show that commit wholly or not at all) and of a sample of
  // the other steps' records, with the record counts of the table and of both keys; the first
  // `fullChecks` images that need recovery also by a walk after it (record order and both keys
  // forwards), compared line by line with the state it must be. Moments are visited in random
  // order until the time budget (the images get at least half of it, the walks on top).
  Tally RunLarge(Scenario& scenario, size_t fullChecks) {
    Tally tally;
    budgetSeconds = scenario.seconds;
    recoveryCuts = scenario.recoveryCuts;
    std::mt19937_64 rng(scenario.seed);
    PeopleFiles files(base, scenario.names);
    EXPECT_EQ(FillPeople(files, scenario.records, scenario.memoBytes), 0);
    const auto setupStarted = std::chrono::steady_clock::now();

    std::vector<int32_t> allIds;
    for (const Step& step : scenario.steps) allIds.insert(allIds.end(), step.touched.begin(), step.touched.end());
    std::sort(allIds.begin(), allIds.end());
    allIds.erase(std::unique(allIds.begin(), allIds.end()), allIds.end());
    // The ids an image of step k is probed at: all of step k's, and a sample of every other's.
    std::vector<std::vector<int32_t>> probeIds(scenario.steps.size() + 1);
    for (size_t k = 0; k <= scenario.steps.size(); ++k) {
      std::set<int32_t> ids;
      for (size_t j = 0; j < scenario.steps.size(); ++j) {
        std::vector<int32_t> touched = scenario.steps[j].touched;
        if (j != k && touched.size() > 24) {
          std::shuffle(touched.begin(), touched.end(), rng);
          touched.resize(24);
        }
        ids.insert(touched.begin(), touched.end());
      }
      probeIds[k].assign(ids.begin(), ids.end());
    }

    // One run of the steps, recorded, with the probes between them (reads: nothing recorded).
    CopyFolder(base, work);
    files.MoveTo(work);
    const auto seconds = [](auto since) {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since).count();
    };
    const FilesState baseState = FilledState(files, scenario.records, scenario.memoBytes);
    std::vector<FilesProbe> probes{Probe(files, kReadAlone, allIds)};
    const auto phase = std::chrono::steady_clock::now();
    platform::FaultyFileSystem faulty;
    platform::InstallFileSystem(&faulty);
    faulty.StartRecording();
    std::vector<size_t> boundaries;
    for (const Step& step : scenario.steps) {
      EXPECT_EQ(step.run(files), 0) << step.name;
      boundaries.push_back(faulty.Recording().EventCount());
      probes.push_back(Probe(files, kReadAlone, allIds));
      EXPECT_NE(probes[probes.size() - 2], probes.back()) << step.name;
    }
    faulty.StopRecording();
    platform::InstallFileSystem(nullptr);
    const IoRecording recording = faulty.Recording();
    EXPECT_EQ(recording.EventCount(), boundaries.back()) << "the probes wrote";
    const auto stepSeconds = seconds(phase);
    if (::testing::Test::HasFailure()) return tally;
    const std::vector<std::string> paths = recording.Paths();
    std::cout << "[ power cut ] " << scenario.records << " records, " << scenario.steps.size() << " steps, "
              << recording.EventCount() << " events, seed " << scenario.seed << "; set up in " << seconds(started)
              << " s (fill " << seconds(started) - seconds(setupStarted) << " s, the steps with their probes "
              << stepSeconds << " s)\n";

    std::vector<size_t> moments;
    for (size_t n = 0; n <= recording.EventCount(); ++n) moments.push_back(n);
    std::shuffle(moments.begin(), moments.end(), rng);
    std::vector<size_t> perStep(scenario.steps.size() + 1, 0), afterPerStep(scenario.steps.size() + 1, 0);
    size_t fullWalks = 0;
    long walkSeconds = 0;
    const auto imagesStarted = std::chrono::steady_clock::now();
    // The images get the rest of the time budget, and never less than half of it; the whole
    // walks come on top.
    const auto imagesUntil = std::max(started + std::chrono::seconds(StressSeconds(budgetSeconds)),
                                      imagesStarted + std::chrono::seconds(StressSeconds(budgetSeconds) / 2));
    long walkedSeconds = 0;
    for (size_t n : moments) {
      if (std::chrono::steady_clock::now() > imagesUntil + std::chrono::seconds(walkedSeconds)) break;
      size_t step = 0;
      while (step < boundaries.size() && boundaries[step] < n) ++step;
      const bool inCommit = n > 0 && step < scenario.steps.size();
      ++tally.moments;
      for (const ImageChoice& choice : Choices(recording, paths, n, scenario, rng)) {
        std::vector<std::string> images;
        bool recovers = false;
        size_t hash = std::hash<size_t>()(step);
        for (size_t i = 0; i < paths.size(); ++i) {
          images.push_back(recording.PowerCutImage(paths[i], n, choice[i]));
          recovers = recovers || NeedsRecovery(images.back());
          hash = hash * 31 + std::hash<std::string>()(images.back());
        }
        if (!seenImages.insert(hash).second) {
          ++tally.repeated;
          continue;
        }
        for (size_t i = 0; i < paths.size(); ++i) {
          if (!WriteWholeFile(paths[i], images[i])) {
            ADD_FAILURE() << "cannot write " << paths[i];
            return tally;
          }
        }
        ++tally.images;
        ++perStep[step];
        const std::string where = "power cut after event " + std::to_string(n) + " (" +
                                  scenario.steps[std::min(step, scenario.steps.size() - 1)].name + ", " +
                                  LandingText(choice) + ")";
        const std::vector<int32_t>& ids = probeIds[step];
        const FilesProbe seen = Probe(files, kReadAlone, ids);
        size_t state = step;
        if (seen != Narrowed(probes[step], ids)) {
          state = step + 1;
          if (!inCommit || seen != Narrowed(probes[step + 1], ids)) {
            ADD_FAILURE() << where << ": the records of the commit are neither all before nor all after it:"
                          << DescribeProbe(seen);
            if (failuresShown++ > 5) return tally;
            continue;
          }
          ++afterPerStep[step];
        }
        // The whole walks go to images that need recovery (after it), the first at the first.
        const bool full = recovers && fullWalks < fullChecks;
        if (!recovers) continue;
        ++tally.recoveries;
        platform::FaultyFileSystem recorder;
        platform::InstallFileSystem(&recorder);
        recorder.StartRecording();
        const FilesProbe recovered = Probe(files, kWriteShared, ids);
        recorder.StopRecording();
        platform::InstallFileSystem(nullptr);
        EXPECT_EQ(recovered, seen) << where << ": recovery gives another state:" << DescribeProbe(recovered);
        if (full) {
          ++fullWalks;
          const auto walkStarted = std::chrono::steady_clock::now();
          const FilesState walked = files.State(kReadAlone, true);
          walkSeconds = seconds(walkStarted);
          walkedSeconds += walkSeconds;
          EXPECT_EQ(walked, Composed(baseState, probes[state])) << where << ": the whole walk after recovery:"
                                                                << Describe(walked);
        }
        const IoRecording again = recorder.Recording();
        const std::vector<std::string> againPaths = again.Paths();
        std::vector<size_t> cuts;
        for (size_t m = 0; m <= again.EventCount(); ++m) cuts.push_back(m);
        std::shuffle(cuts.begin(), cuts.end(), rng);
        cuts.resize(std::min(cuts.size(), std::max<size_t>(recoveryCuts, 1)));
        for (size_t m : cuts) {
          for (size_t i = 0; i < againPaths.size(); ++i) {
            if (!WriteWholeFile(againPaths[i], again.RandomPowerCutImage(againPaths[i], m, rng))) {
              ADD_FAILURE() << "cannot write " << againPaths[i];
              return tally;
            }
          }
          ++tally.recoveryImages;
          const FilesProbe second = Probe(files, m % 2 == 0 ? kWriteShared : kReadAlone, ids);
          EXPECT_EQ(second, seen) << where << ", then power cut during its recovery after event " << m << ":"
                                  << DescribeProbe(second);
        }
        if (::testing::Test::HasFailure() && failuresShown++ > 5) return tally;
      }
    }
    std::cout << "[ power cut ] " << tally.moments << " moments of " << recording.EventCount() + 1 << ", "
              << tally.images << " images (" << fullWalks << " whole walks of " << walkSeconds << " s), "
              << tally.recoveries
              << " recoveries cut at " << tally.recoveryImages << " moments (" << tally.repeated
              << " landings repeated an image)\n[ power cut ] images per commit (after it / all):";
    for (size_t k = 0; k < scenario.steps.size(); ++k) std::cout << " " << afterPerStep[k] << "/" << perStep[k];
    std::cout << "; after the last: " << perStep.back() << "\n";
    return tally;
  }

  // The images of moment `n`: every combination when there are few, else samples.
  std::vector<ImageChoice> Choices(const IoRecording& recording, const std::vector<std::string>& paths, size_t n,
                                   const Scenario& scenario, std::mt19937_64& rng) {
    std::vector<std::vector<IoEvent>> pending;
    for (const std::string& p : paths) pending.push_back(recording.PendingEvents(p, n));
    std::vector<ImageChoice> choices;
    if (scenario.exhaustive) {
      std::vector<std::vector<std::vector<PendingChoice>>> perPath(paths.size());
      bool fits = true;
      size_t product = 1;
      for (size_t i = 0; i < paths.size() && fits; ++i) {
        fits = EnumerateLandings(pending[i], scenario.capPerMoment, &perPath[i]);
        product *= perPath[i].size();
        fits = fits && product <= scenario.capPerMoment;
      }
      if (fits) {
        std::vector<size_t> pick(paths.size(), 0);
        for (;;) {
          ImageChoice choice;
          for (size_t i = 0; i < paths.size(); ++i) choice.push_back(perPath[i][pick[i]]);
          choices.push_back(choice);
          size_t i = 0;
          while (i < pick.size() && ++pick[i] == perPath[i].size()) pick[i++] = 0;
          if (i == pick.size()) break;
        }
        return choices;
      }
    }
    const size_t samples = size_t(double(scenario.samplesPerMoment) * StressScale());
    for (size_t s = 0; s < samples; ++s) {
      ImageChoice choice;
      for (size_t i = 0; i < paths.size(); ++i) choice.push_back(RandomLanding(pending[i], rng));
      choices.push_back(choice);
    }
    return choices;
  }

  void CheckImage(PeopleFiles& files, const IoRecording& recording, const std::vector<std::string>& paths, size_t n,
                  size_t step, const ImageChoice& choice, const std::vector<const FilesState*>& allowed, const std::string& stepName,
                  std::mt19937_64& rng, Tally& tally) {
    bool recovers = false;
    std::vector<std::string> images;
    size_t hash = std::hash<size_t>()(step);
    for (size_t i = 0; i < paths.size(); ++i) {
      images.push_back(recording.PowerCutImage(paths[i], n, choice[i]));
      recovers = recovers || NeedsRecovery(images.back());
      hash = hash * 31 + std::hash<std::string>()(images.back());
    }
    // Many landings give the same bytes (a write over equal bytes, a write past a later
    // truncation): each distinct set of images is checked once per step.
    if (!seenImages.insert(hash).second) {
      ++tally.repeated;
      return;
    }
    for (size_t i = 0; i < paths.size(); ++i) ASSERT_TRUE(WriteWholeFile(paths[i], images[i]));
    ++tally.images;
    const std::string where = "power cut after event " + std::to_string(n) + " (" + stepName + ", " +
                              LandingText(choice) + ")";
    const FilesState viewed = files.State(kReadShared);
    const bool fits = std::any_of(allowed.begin(), allowed.end(), [&](const FilesState* s) { return *s == viewed; });
    EXPECT_TRUE(fits) << where << ": read-only open gives neither the state before nor after:" << Describe(viewed);
    if (!fits || !recovers) return;

    // Open for writing: the recovery runs, recorded so that it can be cut as well.
    ++tally.recoveries;
    platform::FaultyFileSystem faulty;
    platform::InstallFileSystem(&faulty);
    faulty.StartRecording();
    const FilesState recovered = files.State(kWriteShared);
    faulty.StopRecording();
    platform::InstallFileSystem(nullptr);
    EXPECT_EQ(recovered, viewed) << where << ": recovery gives another state than the read-only view:"
                                 << Describe(recovered);
    const IoRecording again = faulty.Recording();
    const std::vector<std::string> againPaths = again.Paths();
    // Cut the recovery (and the walk after it) at every moment, each time at random.
    std::vector<size_t> cuts;
    for (size_t m = 0; m <= again.EventCount(); ++m) cuts.push_back(m);
    if (recoveryCuts != 0 && cuts.size() > recoveryCuts) {
      std::shuffle(cuts.begin(), cuts.end(), rng);
      cuts.resize(recoveryCuts);
    }
    for (size_t m : cuts) {
      for (size_t i = 0; i < againPaths.size(); ++i) {
        ASSERT_TRUE(WriteWholeFile(againPaths[i], again.RandomPowerCutImage(againPaths[i], m, rng)));
      }
      ++tally.recoveryImages;
      const FilesState second = files.State(m % 2 == 0 ? kWriteShared : kReadShared);
      EXPECT_EQ(second, viewed) << where << ", then power cut during its recovery after event " << m << ":"
                                << Describe(second);
      if (second != viewed) return;
    }
  }

  static std::string LandingText(const ImageChoice& choice) {
    std::string text;
    for (size_t i = 0; i < choice.size(); ++i) {
      text += i ? " | file " : "file ";
      text += std::to_string(i) + ":";
      for (const PendingChoice& c : choice[i]) {
        text += " #" + std::to_string(c.pending_index);
        if (c.sector_mask != ~uint64_t{0}) text += "/torn";
      }
    }
    return text;
  }

  ScratchDir dir;
  std::string base, work;
  std::chrono::steady_clock::time_point started;
  int failuresShown = 0;
  int budgetSeconds = 40;
  size_t recoveryCuts = 0;
  std::set<size_t> seenImages;
};

// Single-file commits of every kind, each landing enumerated.
TEST_F(PowerCut, EverySingleFileCommitMomentExhaustively) {
  Scenario s;
  s.names = {"a.wmk"};
  s.records = 12;
  s.memoBytes = 200;
  s.steps = {AddStep(0, 0, 300), ChangeStep(0, 1, 12), DeleteStep(0, 2, 12), FileTransactionStep(0, 3, 12)};
  s.capPerMoment = 4096;
  s.samplesPerMoment = 64;
  const Tally t = Run(s);
  EXPECT_GT(t.images, 100u);
  EXPECT_GT(t.recoveries, 0u);
}

// A transaction over two files through the control file: both files before, or both after.
TEST_F(PowerCut, TwoFileTransactionMomentsExhaustively) {
  Scenario s;
  s.names = {"a.wmk", "b.wmk"};
  s.records = 6;
  s.memoBytes = 100;
  s.steps = {SpreadTransactionStep({0, 1}, 0, 6), AddStep(1, 1, 100)};
  s.capPerMoment = 2048;
  s.samplesPerMoment = 48;
  const Tally t = Run(s);
  EXPECT_GT(t.images, 100u);
  EXPECT_GT(t.recoveries, 0u);
}

// Files of several pages (splits, joins, moved pages), three files, sampled landings.
TEST_F(PowerCut, LargerWorkloadSampled) {
  Scenario s;
  s.names = {"a.wmk", "b.wmk", "c.wmk"};
  s.records = 90;
  s.memoBytes = 500;
  s.steps = {SpreadTransactionStep({0, 1, 2}, 0, 90), FileTransactionStep(1, 1, 90), AddStep(2, 2, 600),
             SpreadTransactionStep({0, 2}, 3, 90), DeleteStep(0, 4, 90)};
  s.exhaustive = false;
  s.samplesPerMoment = 2;
  s.seconds = 25;
  s.recoveryCuts = 2;
  s.seed = StressSeed(20240611);
  const Tally t = Run(s);
  EXPECT_GT(t.images, 10u);
}

// PACK and BUILD of every key rewrite every page of a file of 150 records in one commit each: cut anywhere, the file opens with the rows it held, before or after.
TEST_F(PowerCut, PackAndBuildMomentsSampled) {
  Scenario s{.names = {"a.wmk"},
             .records = 150,
             .memoBytes = 200,
             .steps = {DeleteStep(0, 0, 150), PackStep(0), BuildStep(0)},
             .exhaustive = false,
             .samplesPerMoment = 2,
             .seed = StressSeed(20261213),
             .recoveryCuts = 1,
             .seconds = 20};
  const Tally t = Run(s);
  EXPECT_GT(t.images, 0u);
}

// A large file over many commits: bulk transactions of a thousand records with memos of every
// size (blocks grow and shift, pages move), deletions that close holes, and single changes.
// Moments and landings are sampled (the seed is printed). 50,000 records before the commits;
// MIVO_POWER_CUT_RECORDS sets another number (at least 10,000).
TEST_F(PowerCut, LargeFileOverManyCommitsSampled) {
  Scenario s;
  s.names = {"big.wmk"};
  const char* records = std::getenv("MIVO_POWER_CUT_RECORDS");
  s.records = records != nullptr && *records != '\0' ? std::max(10000, std::atoi(records)) : 50000;
  s.memoBytes = 40;
  for (int slot = 1; slot <= 4; ++slot) s.steps.push_back(BulkTransactionStep(0, slot, s.records, 1000));
  s.steps.push_back(ChangeStep(0, 0, s.records));
  s.steps.push_back(DeleteStep(0, 2, s.records));
  s.steps.push_back(BulkTransactionStep(0, 5, s.records, 1000));
  s.exhaustive = false;
  s.samplesPerMoment = 1;
  s.seconds = 60;
  s.recoveryCuts = 1;
  s.seed = StressSeed(std::random_device()());
  const Tally t = RunLarge(s, std::max<size_t>(1, size_t(StressScale())));
  EXPECT_GT(t.images, 3u);
}

}  // namespace
}  // namespace mivo::wmk::stress
