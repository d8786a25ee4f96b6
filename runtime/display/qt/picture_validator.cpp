// Key-in and length restrictions of entries.
#include "runtime/display/qt/picture_validator.h"

#include "runtime/values/picture.h"

namespace mivo::qt {

namespace {

// Decides whether one key-in position accepts `c`: digit positions take a digit or a blank, letter
// positions a letter or a blank, alphanumeric positions either, any-character positions
// everything. Every other code is a literal and takes only its own character `p.ch`.
bool KeyInPositionTakes(const PicturePosition& p, QChar c) {
  namespace pc = position_code;
  switch (p.code) {
    case pc::kDigit:
    case pc::kDigitBlankLead: return c.isDigit() || c == u' ';
    case pc::kKeyLetter:
    case pc::kKeyUpper:
    case pc::kKeyLower: return c.isLetter() || c == u' ';
    case pc::kKeyAlnum: return c.isLetterOrNumber() || c == u' ';
    case pc::kKeyAny: return true;
    default: return c == QChar::fromLatin1(p.ch);
  }
}

// Upper and lower positions fold the typed letter's case, so the entry shows it as the picture
// demands; all other positions keep `c` as typed.
QChar KeyInShown(const PicturePosition& p, QChar c) {
  if (p.code == position_code::kKeyUpper) return c.toUpper();
  if (p.code == position_code::kKeyLower) return c.toLower();
  return c;
}

}  // namespace

bool PictureDisplayCharacter(const Picture& picture, QChar c) {
  // Digits and blanks pass for every picture kind before the picture's literals and the kind's own
  // display characters are checked.
  if (c.isDigit() || c == u' ') return true;
  for (int i = 0; i < picture.count; ++i) {
    const PicturePosition& p = picture.positions[i];
    if (p.ch != 0 && c == QChar::fromLatin1(p.ch)) return true;
  }
  switch (picture.kind) {
    case PictureKind::Numeric:
    case PictureKind::Scientific:
      return c == u'-' || c == u'+' || c == u'.' || c == u',' || c == u'(' || c == u')' ||
             c == u'e' || c == u'E';
    case PictureKind::Date:
      return c.isLetter() || c == u'/' || c == u'-' || c == u'.' || c == u',';
    case PictureKind::Time:
      return c == u':' || c == u'.' || c.isLetter();
    default:
      return true;
  }
}

PictureValidator* PictureValidator::Create(const std::string& pictureText, QObject* parent) {
  if (pictureText.empty()) return nullptr;
  // The caller passes the text without its "@", so it is put back before the cached picture is
  // looked up.
  std::shared_ptr<const Picture> picture = CachedPicture("@" + pictureText);
  if (picture == nullptr || picture->IsEmpty()) return nullptr;
  return new PictureValidator(std::move(picture), parent);
}

PictureValidator::PictureValidator(std::shared_ptr<const Picture> picture, QObject* parent)
    : QValidator(parent), picture_(std::move(picture)) {}

QValidator::State PictureValidator::validate(QString& input, int& position) const {
  const Picture& picture = *picture_;
  switch (picture.kind) {
    case PictureKind::String:
      return input.size() <= picture.width ? Acceptable : Invalid;
    case PictureKind::KeyIn: {
      // Each typed character is checked against the position at its own index; refusing input
      // longer than `count` first keeps `positions[i]` in range.
      if (input.size() > picture.count) return Invalid;
      for (qsizetype i = 0; i < input.size(); ++i) {
        const PicturePosition& p = picture.positions[i];
        if (!KeyInPositionTakes(p, input[i])) return Invalid;
        // validate may rewrite `input`, so the case folding appears in the entry at once.
        input[i] = KeyInShown(p, input[i]);
      }
      (void)position;
      // Example: with five positions and three valid characters typed the result is Intermediate,
      // so Qt keeps the text but does not accept the entry yet.
      return input.size() == picture.count ? Acceptable : Intermediate;
    }
    case PictureKind::Pattern:
      return input.size() <= picture.width ? Acceptable : Invalid;
    default:
      for (QChar c : input) {
        if (!PictureDisplayCharacter(picture, c)) return Invalid;
      }
      // Other kinds allow up to twice the width, and at least two characters: width 8 allows 16,
      // width 0 allows 2.
      return input.size() <= std::max<int>(picture.width, 1) * 2 ? Acceptable : Invalid;
  }
}

}  // namespace mivo::qt
