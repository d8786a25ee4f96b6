// What may be typed into an entry under its picture.
//
// String pictures limit the length; key-in pictures allow at each position only what the
// position takes (letters, digits, any character) with the literals in place; number, date
// and time pictures take digits and the characters their display uses. The text stays the
// screen text: DEFORMAT happens in the program when the entry is accepted.
#pragma once

#include <QValidator>

#include <memory>
#include <string>

namespace mivo {
struct Picture;
}

namespace mivo::qt {

class PictureValidator : public QValidator {
 public:
  // `pictureText` without its leading "@"; null when the picture restricts nothing.
  static PictureValidator* Create(const std::string& pictureText, QObject* parent);

  State validate(QString& input, int& position) const override;

 private:
  PictureValidator(std::shared_ptr<const Picture> picture, QObject* parent);
  std::shared_ptr<const Picture> picture_;
};

// Characters that a number, date or time picture may show (besides digits and blanks).
bool PictureDisplayCharacter(const Picture& picture, QChar c);

}  // namespace mivo::qt
