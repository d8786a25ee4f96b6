// Pictures of image controls, icons and backgrounds, found in the program's resources
// (type "IMAGE", by file name such as "BROWSE.GIF") and decoded by Qt (GIF, JPEG, BMP, ICO).
#pragma once

#include <QPixmap>

#include <string>

namespace mivo::qt {

// A null pixmap when the program has no such picture or it cannot be decoded.
QPixmap ResourcePixmap(const std::string& name);

}  // namespace mivo::qt
