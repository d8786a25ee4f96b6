// descbuild: compiles description sources and the message string table into the C++ source
// of the program's embedded resource table. Run by the build; errors are printed as
// "file:line: message" and fail the build.
//
//   descbuild --output table.cpp --module NAME --function ns::Name
//             [--messages messages.txt] [--image NAME=file]... [--text NAME=file]...
//             sources.desc...
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "runtime/window/description_layout.h"
#include "runtime/window/description_writer.h"
#include "runtime/window/resource_table.h"
#include "tools/descbuild/description_source.h"
#include "tools/descbuild/message_source.h"
#include "tools/descbuild/resource_emitter.h"

namespace {

// Reads the whole file in binary mode, so the bytes (carriage returns included) reach the parsers
// unchanged; it returns false when the file cannot be opened or the read fails hard.
bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return !in.bad();
}

// Exit code 2 marks a wrong command line, while input and output errors return 1.
int Usage() {
  std::cerr << "usage: descbuild --output FILE --module NAME --function NS::NAME "
               "[--messages FILE] [--image NAME=FILE]... [--text NAME=FILE]... SOURCES...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mivo::descbuild;
  std::string output, moduleName, function, messagesFile;
  // Embedded files as (resource type, NAME=FILE): pictures and texts such as the help.
  std::vector<std::pair<std::string, std::string>> embedded;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the option's value and advances i past it, so the loop does not
    // read it again as a source; an option that is the last argument gets false and ends in the
    // usage message.
    auto value = [&](std::string* target) {
      if (i + 1 >= argc) return false;
      *target = argv[++i];
      return true;
    };
    std::string named;
    if (arg == "--output") {
      if (!value(&output)) return Usage();
    } else if (arg == "--module") {
      if (!value(&moduleName)) return Usage();
    } else if (arg == "--function") {
      if (!value(&function)) return Usage();
    } else if (arg == "--messages") {
      if (!value(&messagesFile)) return Usage();
    } else if (arg == "--image" || arg == "--text") {
      if (!value(&named)) return Usage();
      embedded.emplace_back(arg == "--image" ? "IMAGE" : "TEXT", named);
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      sources.push_back(arg);
    }
  }
  // No source is required, so the table may hold only the message table and embedded files, or
  // nothing.
  if (output.empty() || moduleName.empty() || function.empty()) return Usage();

  // Errors from every input are gathered, so one run reports all of them, and nothing is written
  // unless the list stays empty.
  std::vector<std::string> errors;
  std::vector<EmbeddedResource> resources;
  std::vector<std::string> resourceNames;
  for (const std::string& path : sources) {
    std::string text;
    if (!ReadFile(path, &text)) {
      errors.push_back(path + ":1: cannot read the file");
      continue;
    }
    DescriptionModule module;
    // A module that fails to parse is skipped; its errors are already in the list.
    if (!ParseDescriptionSource(text, path, &module, &errors)) continue;
    std::string name = mivo::desc::DescriptionResourceName(module.moduleName);
    // Each description's resource name is checked against every earlier one, as SameResourceName
    // compares them.
    for (const std::string& other : resourceNames) {
      if (mivo::SameResourceName(other, name)) errors.push_back(path + ":1: a second module gives the resource " + name);
    }
    resourceNames.push_back(name);
    resources.push_back({mivo::desc_layout::kResourceType, name, mivo::desc_layout::kLanguage,
                         mivo::desc::WriteDescription(module.moduleName, module.structures)});
  }
  if (!messagesFile.empty()) {
    std::string text;
    std::map<int, std::string> messages;
    if (!ReadFile(messagesFile, &text)) {
      errors.push_back(messagesFile + ":1: cannot read the file");
    } else if (ParseMessageSource(text, messagesFile, &messages, &errors)) {
      resources.push_back({"MESSAGES", "MESSAGES", mivo::kLanguageEnglishUs, CompileMessageTable(messages)});
    }
  }
  // Splits at the first '=', so FILE may itself contain '='; "help=docs/help.txt" gives name
  // "help" and file "docs/help.txt", and "=x" is rejected because NAME would be empty.
  for (const auto& [type, named] : embedded) {
    size_t equals = named.find('=');
    std::string text;
    if (equals == std::string::npos || equals == 0) {
      errors.push_back("--" + std::string(type == "IMAGE" ? "image " : "text ") + named +
                       ": expected NAME=FILE");
    } else if (!ReadFile(named.substr(equals + 1), &text)) {
      errors.push_back(named.substr(equals + 1) + ":1: cannot read the file");
    } else {
      resources.push_back({type, named.substr(0, equals), mivo::kLanguageNeutral,
                           std::vector<unsigned char>(text.begin(), text.end())});
    }
  }
  if (!errors.empty()) {
    for (const std::string& error : errors) std::cerr << error << "\n";
    return 1;
  }

  // Resources keep the order they were added: descriptions in source order, then messages, then
  // embedded files.
  std::string source = EmitResourceTable(moduleName, function, resources);
  // The table is written to a temporary file and then renamed onto the output, so an earlier
  // output is not replaced by a half-written one.
  std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << source;
    // The stream state also covers a temporary file that could not be opened, since writing to a
    // closed stream fails.
    if (!out.flush()) {
      std::cerr << output << ": cannot write the file\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::cerr << output << ": cannot replace the file\n";
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
