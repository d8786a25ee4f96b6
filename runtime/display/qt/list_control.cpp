// The list box widget.
#include "runtime/display/qt/list_control.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

#include "runtime/display/qt/dialog_units.h"
#include "runtime/values/format.h"
#include "runtime/window/listbox_keys.h"

namespace mivo::qt {

namespace {

Qt::Alignment ColumnAlignment(char alignment) {
  switch (alignment) {
    case 'R':
    case 'D': return Qt::AlignRight | Qt::AlignVCenter;
    case 'C': return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

std::vector<std::string> SplitFields(const std::string& row) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = row.find('\t', start);
    fields.push_back(row.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace

ListControl::ListControl(const std::string& format, bool immediate, const DialogUnits& units,
                         Callbacks callbacks, QWidget* parent)
    : QWidget(parent), immediate_(immediate), callbacks_(std::move(callbacks)) {
  if (ParseListFormat(format, &format_) != 0) format_ = ListFormat{};
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  view_ = new QTreeWidget(this);
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setAllColumnsShowFocus(true);
  view_->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(view_);
  layout->addWidget(view_);

  const int columns = std::max<int>(1, static_cast<int>(format_.columns.size()));
  view_->setColumnCount(columns);
  QStringList headers;
  bool anyHeader = false;
  for (const ListColumn& column : format_.columns) {
    headers << QString::fromStdString(column.header.text);
    anyHeader = anyHeader || column.header.given;
  }
  if (anyHeader) {
    view_->setHeaderLabels(headers);
  } else {
    view_->setHeaderHidden(true);
  }
  QHeaderView* header = view_->header();
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  for (int i = 0; i < static_cast<int>(format_.columns.size()); ++i) {
    const ListColumn& column = format_.columns[static_cast<size_t>(i)];
    header->setSectionResizeMode(i, (column.flags & kListFlagResizable) ? QHeaderView::Interactive
                                                                         : QHeaderView::Fixed);
    view_->setColumnWidth(i, units.ToPixelsX(static_cast<int32_t>(column.width)));
    const char headerAlignment = column.header.alignment ? column.header.alignment : column.alignment;
    view_->headerItem()->setTextAlignment(i, ColumnAlignment(headerAlignment));
  }

  connect(view_, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item, int) {
    if (updating_ || item == nullptr || !callbacks_.rowChosen) return;
    callbacks_.rowChosen(view_->indexOfTopLevelItem(item) + 1);
  });

  if (immediate_) {
    // The program moves through the data: the view shows one page and never scrolls itself.
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    immBar_ = new QScrollBar(Qt::Vertical, this);
    immBar_->setRange(0, 100);
    immBar_->setPageStep(10);
    immBar_->setTracking(true);
    layout->addWidget(immBar_);
    connect(immBar_, &QScrollBar::actionTriggered, this, [this](int action) { OnScrollAction(action); });
    connect(immBar_, &QScrollBar::sliderReleased, this, [this] {
      if (callbacks_.scroll) callbacks_.scroll(kScrollThumbPosition, immBar_->sliderPosition());
    });
  }
}

void ListControl::OnScrollAction(int action) {
  int code = -1;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = kScrollLineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = kScrollLineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = kScrollPageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = kScrollPageDown; break;
    case QAbstractSlider::SliderToMinimum: code = kScrollTop; break;
    case QAbstractSlider::SliderToMaximum: code = kScrollBottom; break;
    case QAbstractSlider::SliderMove:
      if (callbacks_.scroll) callbacks_.scroll(kScrollThumbTrack, immBar_->sliderPosition());
      return;
    default: return;
  }
  immBar_->setSliderPosition(thumb_);  // the program sets the thumb, not the bar
  if (callbacks_.scroll) callbacks_.scroll(code, 0);
}

QString ListControl::CellFor(const std::vector<std::string>& fields, size_t column,
                             size_t* nextField) const {
  size_t field = *nextField;
  std::string picture;
  if (column < format_.columns.size()) {
    const ListColumn& c = format_.columns[column];
    if (c.fieldNumber > 0) field = c.fieldNumber - 1;
    picture = c.picture;
  }
  *nextField = field + 1;
  if (field >= fields.size()) return {};
  if (picture.empty()) return QString::fromStdString(fields[field]);
  return QString::fromStdString(Format(fields[field], picture));
}

void ListControl::SetRows(const std::vector<std::string>& rows, int32_t selectedRow) {
  updating_ = true;
  const int columns = view_->columnCount();
  while (view_->topLevelItemCount() > static_cast<int>(rows.size())) {
    delete view_->takeTopLevelItem(view_->topLevelItemCount() - 1);
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    QTreeWidgetItem* item = view_->topLevelItem(static_cast<int>(r));
    if (item == nullptr) item = new QTreeWidgetItem(view_);
    const std::vector<std::string> fields = SplitFields(rows[r]);
    size_t nextField = 0;
    for (int c = 0; c < columns; ++c) {
      const QString text = CellFor(fields, static_cast<size_t>(c), &nextField);
      if (item->text(c) != text) item->setText(c, text);
      const char alignment = static_cast<size_t>(c) < format_.columns.size()
                                 ? format_.columns[static_cast<size_t>(c)].alignment
                                 : 'L';
      item->setTextAlignment(c, ColumnAlignment(alignment));
    }
  }
  if (selectedRow >= 1 && selectedRow <= static_cast<int32_t>(rows.size())) {
    QTreeWidgetItem* item = view_->topLevelItem(selectedRow - 1);
    view_->setCurrentItem(item);
    if (!immediate_) view_->scrollToItem(item);
  } else {
    view_->clearSelection();
    view_->setCurrentItem(nullptr);
  }
  updating_ = false;
}

void ListControl::SetThumb(int32_t position) {
  thumb_ = std::clamp(position, 0, 100);
  if (immBar_ != nullptr && !immBar_->isSliderDown()) immBar_->setSliderPosition(thumb_);
}

int ListControl::ColumnCount() const { return view_->columnCount(); }

QString ListControl::CellText(int row, int column) const {
  const QTreeWidgetItem* item = view_->topLevelItem(row);
  return item == nullptr ? QString() : item->text(column);
}

int32_t ListControl::SelectedRow() const {
  QTreeWidgetItem* item = view_->currentItem();
  return item == nullptr ? 0 : view_->indexOfTopLevelItem(item) + 1;
}

}  // namespace mivo::qt
