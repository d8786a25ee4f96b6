// Decodes the pictures of report image controls (GIF, JPEG, BMP ... from the program's
// resources, else from a file of that name) with Qt, for the report engine.
#pragma once

namespace mivo::print {

void InstallQtImageDecoder();

}  // namespace mivo::print
