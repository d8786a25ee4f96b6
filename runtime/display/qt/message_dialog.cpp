// The message box dialog.
#include "runtime/display/qt/message_dialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <map>
#include <memory>

#include "runtime/display/qt/dialog_units.h"

namespace mivo::qt {

namespace {

// Stock icons arrive as FF 01 and the system icon number (32513 hand ... 32516 asterisk);
// named icons as "ICON:Exclamation" and the like.
QMessageBox::Icon DialogIcon(const std::string& icon) {
  // Only a four-byte string starting with that marker takes the stock-icon path.
  if (icon.size() == 4 && static_cast<unsigned char>(icon[0]) == 0xFF &&
      static_cast<unsigned char>(icon[1]) == 0x01) {
    // Bytes 2 and 3 hold the icon number, low byte first.
    const int id = static_cast<unsigned char>(icon[2]) | (static_cast<unsigned char>(icon[3]) << 8);
    switch (id) {
      case 32513: return QMessageBox::Critical;
      case 32514: return QMessageBox::Question;
      case 32515: return QMessageBox::Warning;
      case 32516: return QMessageBox::Information;
      default: return QMessageBox::NoIcon;
    }
  }
  // Other names are matched by substring, ignoring case, in this order: "ICON:Exclamation"
  // contains "exclamation" and so gives Warning.
  const QString name = QString::fromStdString(icon).toLower();
  if (name.contains(QLatin1String("hand")) || name.contains(QLatin1String("stop"))) return QMessageBox::Critical;
  if (name.contains(QLatin1String("question"))) return QMessageBox::Question;
  if (name.contains(QLatin1String("exclamation"))) return QMessageBox::Warning;
  if (name.contains(QLatin1String("asterisk")) || name.contains(QLatin1String("information")))
    return QMessageBox::Information;
  return QMessageBox::NoIcon;
}

}  // namespace

QMessageBox* OpenMessageDialog(const MessageBoxRequest& request, QWidget* owner,
                               std::function<void(int32_t value)> answered) {
  auto* box = new QMessageBox(owner);
  // The box deletes itself when closed, so the returned pointer is valid only while it is open.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QString::fromStdString(request.caption));
  QString text = QString::fromStdString(request.text);
  // CRLF line ends become single newlines.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  box->setText(text);
  // As plain text, any markup in the message is shown as typed rather than interpreted.
  box->setTextFormat(Qt::PlainText);
  box->setIcon(DialogIcon(request.icon));
  box->setFont(DesktopFont(request.font));
  // The box is application-modal when asked for or when there is no owner to be modal to;
  // otherwise only the owner window is blocked.
  box->setWindowModality(request.systemModal || owner == nullptr ? Qt::ApplicationModal
                                                                  : Qt::WindowModal);
  // The button-to-value map is shared with the click handler, which outlives this function.
  auto values = std::make_shared<std::map<QAbstractButton*, int32_t>>();
  for (const MessageButton& b : request.buttons) {
    QPushButton* button = box->addButton(QString::fromStdString(b.caption), QMessageBox::ActionRole);
    (*values)[button] = b.value;
    // If several buttons carry the default value, the last one added becomes the default.
    if (b.value == request.defaultValue) box->setDefaultButton(button);
  }
  // The flag makes answered run at most once, whichever of buttonClicked and finished arrives
  // first.
  auto reported = std::make_shared<bool>(false);
  auto report = [answered = std::move(answered), reported](int32_t value) {
    if (*reported) return;
    *reported = true;
    answered(value);
  };
  QObject::connect(box, &QMessageBox::buttonClicked, box, [values, report](QAbstractButton* b) {
    auto it = values->find(b);
    // A button not in the map answers 0.
    report(it == values->end() ? 0 : it->second);
  });
  // Closed by the title bar or Escape without a button: 0; the engine picks the result.
  QObject::connect(box, &QDialog::finished, box, [report](int) { report(0); });
  // open shows the box and returns at once; the answer arrives later through answered.
  box->open();
  return box;
}

}  // namespace mivo::qt
