// The program's embedded resources: its compiled window and report descriptions and its
// message string table, and the switch that makes that table the source of error texts.
#pragma once

#include <map>
#include <span>
#include <string>

#include "runtime/window/resource_table.h"

namespace mivo::resources {

// The module the build generates from resources/ (descriptions, messages).
const ResourceModule& ProgramResourceModule();

// Puts the program's module at the front of the resource search. Idempotent.
void RegisterProgramResources();

// Registers the program's resources and makes their message string table the source of
// ErrorText(); codes the table lacks keep the built-in texts.
void InstallMessageTable();

// The message table's text of `code`; false when the table lacks it. This is the source that
// InstallMessageTable installs.
bool ProgramMessageText(int code, std::string* text);

// Decodes a compiled message table (code, 16-bit length, text ... ); false when it is
// malformed, in which case `messages` holds what came before the fault.
bool DecodeMessageTable(std::span<const unsigned char> data, std::map<int, std::string>* messages);

}  // namespace mivo::resources
