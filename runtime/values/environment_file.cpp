// The environment file: reading "<program>.ENV" over the system's own settings.
#include "runtime/values/environment_file.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/core/ascii_text.h"

namespace mivo {
namespace {

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",
                                       "May",     "June",     "July",      "August",
                                       "September", "October", "November", "December"};
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

std::string Trim(std::string_view s) { return std::string(ascii::Trim(s)); }

// Splits on every comma and trims each item. The result always has at least one item, so an empty
// value gives one empty name.
std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    size_t comma = value.find(',', start);
    items.push_back(Trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// Identity order, where each byte weighs its own value.
void SystemCollation(Environment* env) {
  for (int c = 0; c < 256; ++c) env->collation[c] = static_cast<uint8_t>(c);
}

// Maps a..z and the fixed upper byte ranges shown down by the coded offsets. Every other byte maps
// to itself.
void SystemUpper(Environment* env) {
  for (int c = 0; c < 256; ++c) {
    int u = c;
    if (c >= 'a' && c <= 'z') u = c - 0x20;
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) u = c - 0x20;
    else if (c == 0x9A || c == 0x9C || c == 0x9E) u = c - 0x10;
    else if (c == 0xFF) u = 0x9F;
    env->upper[c] = static_cast<uint8_t>(u);
  }
}

// Each abbreviation is the first three letters of the full name.
void SystemNames(Environment* env) {
  for (int i = 0; i < 12; ++i) {
    env->monthNames[i] = kMonthNames[i];
    env->monthAbbreviations[i] = env->monthNames[i].substr(0, 3);
  }
  for (int i = 0; i < 7; ++i) {
    env->dayNames[i] = kDayNames[i];
    env->dayAbbreviations[i] = env->dayNames[i].substr(0, 3);
  }
}

// Characters listed take the first weights in their order; the rest follow in byte order.
void SetCollation(Environment* env, const std::string& order) {
  // A repeated character keeps its first weight, and with 256 bytes in all the weights run 0..255.
  // Example: "ba" gives b weight 0 and a weight 1, then byte 0 gets 2, and so on.
  bool listed[256] = {};
  int weight = 0;
  for (unsigned char c : order) {
    if (listed[c]) continue;
    listed[c] = true;
    env->collation[c] = static_cast<uint8_t>(weight++);
  }
  for (int c = 0; c < 256; ++c) {
    if (!listed[c]) env->collation[c] = static_cast<uint8_t>(weight++);
  }
}

bool SetNames(std::string* names, size_t count, const std::string& value) {
  std::vector<std::string> items = SplitList(value);
  // Either all names change or none do. The exact count of non-empty names is needed, or the
  // target keeps its old names.
  if (items.size() != count) return false;
  for (const std::string& item : items) {
    if (item.empty()) return false;
  }
  for (size_t i = 0; i < count; ++i) names[i] = items[i];
  return true;
}

void Problem(Environment* env, int line, const std::string& what) {
  env->problems += "line " + std::to_string(line) + ": " + what + "\n";
}

void ApplyLine(Environment* env, int lineNumber, const std::string& raw) {
  std::string line = Trim(raw);
  // Blank lines and lines starting with ';' or '#' are comments.
  if (line.empty() || line[0] == ';' || line[0] == '#') return;
  size_t equals = line.find('=');
  if (equals == std::string::npos) {
    // A bare WINDOWS line resets every setting to the system's but keeps the problems already
    // reported.
    if (ascii::Upper(line) == "WINDOWS") {
      std::string problems = env->problems;
      *env = SystemEnvironment();
      env->problems = problems;
    } else {
      Problem(env, lineNumber, "no '=' in \"" + line + "\"");
    }
    return;
  }
  std::string key = ascii::Upper(Trim(line.substr(0, equals)));
  std::string value = Trim(line.substr(equals + 1));
  // A value of WINDOWS, in any case, asks for the system setting of that key. `defaults` supplies
  // those names for the name keys.
  bool system = ascii::Upper(value) == "WINDOWS";
  Environment defaults = system ? SystemEnvironment() : Environment{};
  if (key == "CHARSET") {
    std::string v = ascii::Upper(value);
    if (v == "WINDOWS" || v == "ANSI") env->characterSet = CharacterSet::Ansi;
    else if (v == "OEM") env->characterSet = CharacterSet::Oem;
    else Problem(env, lineNumber, "unknown character set \"" + value + "\"");
  } else if (key == "COLLATE") {
    if (system) SystemCollation(env);
    else SetCollation(env, value);
  } else if (key == "UPPER") {
    if (system) {
      SystemUpper(env);
    } else if (value.size() % 2 != 0) {
      Problem(env, lineNumber, "UPPER needs pairs of characters");
    } else {
      // Each pair sets the capital of its first character to its second. A line of odd length is
      // rejected as a whole before anything changes.
      for (size_t i = 0; i + 1 < value.size(); i += 2) {
        env->upper[static_cast<unsigned char>(value[i])] = static_cast<uint8_t>(value[i + 1]);
      }
    }
  } else if (key == "MONTHS" || key == "MONTHABBREVIATIONS" || key == "DAYS" ||
             key == "DAYABBREVIATIONS") {
    // Of the four keys, only MONTHS and MONTHABBREVIATIONS start with 'M', so this chooses months
    // or days.
    bool months = key[0] == 'M';
    bool full = key == "MONTHS" || key == "DAYS";
    std::string* target = months ? (full ? env->monthNames : env->monthAbbreviations)
                                 : (full ? env->dayNames : env->dayAbbreviations);
    const std::string* fallback = months ? (full ? defaults.monthNames : defaults.monthAbbreviations)
                                         : (full ? defaults.dayNames : defaults.dayAbbreviations);
    size_t count = months ? 12 : 7;
    if (system) {
      for (size_t i = 0; i < count; ++i) target[i] = fallback[i];
    } else if (!SetNames(target, count, value)) {
      Problem(env, lineNumber, key + " needs " + std::to_string(count) + " names");
    }
  } else {
    Problem(env, lineNumber, "unknown key " + key);
  }
}

std::mutex g_loadMutex;
// Owns every Environment ever loaded and never shrinks. A reference returned by CurrentEnvironment
// therefore stays valid after LoadEnvironment installs a newer one.
std::vector<std::unique_ptr<Environment>> g_history;
std::atomic<const Environment*> g_current{nullptr};

}  // namespace

Environment SystemEnvironment() {
  Environment env;
  SystemCollation(&env);
  SystemUpper(&env);
  SystemNames(&env);
  return env;
}

// Starts from the system settings, so keys the file omits, or a file that cannot be opened, leave
// those in force. Reading stops after 100000 lines.
Environment ReadEnvironmentFile(const std::string& path) {
  Environment env = SystemEnvironment();
  std::ifstream in(path, std::ios::binary);
  if (!in) return env;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line) && lineNumber < 100000) ApplyLine(&env, ++lineNumber, line);
  return env;
}

std::string EnvironmentFilePath() {
  char buffer[4096];
  // readlink adds no terminating zero, so its returned length is used. On failure an empty path is
  // returned.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  std::string program(buffer, static_cast<size_t>(length));
  size_t slash = program.rfind('/');
  size_t dot = program.rfind('.');
  // An extension is removed only when the dot falls after the last slash and is not the name's
  // first character. So "/opt/app.bin" gives "/opt/app.ENV" and "/opt/.app" gives "/opt/.app.ENV".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) program.resize(dot);
  return program + ".ENV";
}

const Environment& CurrentEnvironment() {
  // Fast path without the lock. The acquire pairs with the release stores, so the Environment's
  // contents are seen complete.
  const Environment* current = g_current.load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  std::lock_guard<std::mutex> lock(g_loadMutex);
  // Checked again under the lock, so two first callers read the file only once.
  current = g_current.load(std::memory_order_acquire);
  if (current == nullptr) {
    g_history.push_back(std::make_unique<Environment>(ReadEnvironmentFile(EnvironmentFilePath())));
    current = g_history.back().get();
    g_current.store(current, std::memory_order_release);
  }
  return *current;
}

// Replaces the current environment for later callers, and an empty path means the program's own
// .ENV file.
void LoadEnvironment(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_loadMutex);
  g_history.push_back(std::make_unique<Environment>(
      ReadEnvironmentFile(path.empty() ? EnvironmentFilePath() : path)));
  g_current.store(g_history.back().get(), std::memory_order_release);
}

}  // namespace mivo
