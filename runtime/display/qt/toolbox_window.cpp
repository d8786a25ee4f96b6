// The floating toolbox window.
#include "runtime/display/qt/toolbox_window.h"

#include <QBoxLayout>
#include <QToolButton>

#include "runtime/display/qt/image_resources.h"

namespace mivo::qt {

// pressed is kept and called with a button's control and event number; it may be empty, and then
// presses do nothing.
ToolboxWindow::ToolboxWindow(QWidget* owner, Pressed pressed)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      pressed_(std::move(pressed)) {
  // Closing only hides the window, so a pointer held to it stays good and a later Show brings it
  // back with new buttons.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
}

void ToolboxWindow::Show(const ToolboxView& view) {
  setWindowTitle(QString::fromStdString(view.title));
  // Only direct child buttons are deleted, and deleting a widget also takes it out of the layout,
  // so the layout holds just the new buttons.
  for (QToolButton* old : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) delete old;
  for (const ToolboxButton& b : view.buttons) {
    auto* button = new QToolButton(this);
    QString text = QString::fromStdString(b.text);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setEnabled(b.enabled);
    // Only a checked entry is checkable, so it shows held down; unchecked entries are plain push
    // buttons.
    button->setCheckable(b.checked);
    button->setChecked(b.checked);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QPixmap icon = ResourcePixmap(b.icon);
    if (!icon.isNull()) button->setIcon(QIcon(icon));
    const int32_t control = b.control;
    const int32_t event = b.event;
    // control and event are copied into the lambda, so each button reports its own pair after the
    // loop moves on.
    connect(button, &QToolButton::clicked, this, [this, control, event] {
      if (pressed_) pressed_(control, event);
    });
    layout()->addWidget(button);
  }
  adjustSize();
  // A toolbox already shown keeps its place and only takes its new size.
  if (!isVisible()) show();
}

}  // namespace mivo::qt
