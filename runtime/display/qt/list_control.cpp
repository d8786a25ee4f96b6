// The list box widget.
#include "runtime/display/qt/list_control.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

#include "runtime/display/qt/dialog_units.h"
#include "runtime/values/format.h"
#include "runtime/window/listbox_keys.h"
#include "runtime/window/listbox_page.h"

namespace mivo::qt {

namespace {

// What a concealed cell shows: the same for every value, so that it tells nothing about it.
constexpr const char* kConcealedCell = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

// 'R' and 'D' right-align, 'C' centres, and any other letter, or none, aligns left.
Qt::Alignment ColumnAlignment(char alignment) {
  switch (alignment) {
    case 'R':
    case 'D': return Qt::AlignRight | Qt::AlignVCenter;
    case 'C': return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Always yields at least one field: "a\t\tb" gives "a", "", "b", a trailing tab gives an empty
// last field, and an empty row gives one empty field.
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
  // A format that fails to parse is replaced by a default ListFormat rather than kept half-filled.
  if (ParseListFormat(format, &format_) != 0) format_ = ListFormat{};
  hasHeader_ = ListFormatHasHeader(format);
  // Pixels per dialog unit are taken over 1000 units to keep the fraction (1500 pixels gives 1.5);
  // the 0.1 floor keeps the divisions in PageRows and ColumnWidths away from zero.
  unitsX_ = std::max(0.1, units.ToPixelsX(1000) / 1000.0);
  unitsY_ = std::max(0.1, units.ToPixelsY(1000) / 1000.0);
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
  // When no column gives header text, the header row is hidden.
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
    // Every column's edge can be dragged, as on any desktop list.
    header->setSectionResizeMode(i, QHeaderView::Interactive);
    // These widths are set before the sectionResized connection below exists, so they are never
    // reported.
    view_->setColumnWidth(i, units.ToPixelsX(static_cast<int32_t>(column.width)));
    const char headerAlignment = column.header.alignment ? column.header.alignment : column.alignment;
    view_->headerItem()->setTextAlignment(i, ColumnAlignment(headerAlignment));
  }

  // sectionResized also fires for widths the code sets; updating_ keeps those set by
  // SetColumnWidths from being reported as the person's drag.
  connect(header, &QHeaderView::sectionResized, this, [this](int, int, int) {
    if (updating_ || !callbacks_.columnsResized) return;
    callbacks_.columnsResized(ColumnWidths());
  });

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
    // Releasing a dragged thumb reports its final position once.
    connect(immBar_, &QScrollBar::sliderReleased, this, [this] {
      if (callbacks_.scroll) callbacks_.scroll(kScrollThumbPosition, immBar_->sliderPosition());
    });
  }
}

int ListControl::PageRows() const {
  // The control's height in dialog units, rounded: 260 pixels at 1.625 pixels per unit is 160
  // units, which ListPageRows turns into a row count.
  const int32_t heightUnits = static_cast<int32_t>(height() / unitsY_ + 0.5);
  return ListPageRows(heightUnits, hasHeader_);
}

void ListControl::FitRows() {
  if (!immediate_) return;
  // The page the program holds fills the list: the rows share its height.
  const int rows = std::max(1, PageRows());
  // Each row takes an equal share of the viewport: 240 pixels over 10 rows is 24 pixels a row, and
  // any remainder stays unused.
  const int rowPixels = std::max(1, view_->viewport()->height() / rows);
  for (int r = 0; r < view_->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = view_->topLevelItem(r);
    // Only rows whose height differs are touched, so an unchanged page causes no relayout.
    if (item->sizeHint(0).height() != rowPixels) item->setSizeHint(0, QSize(-1, rowPixels));
  }
}

void ListControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitRows();
}

int ListControl::TakeWheel(const QPoint& angleDelta, const QPoint& pixelDelta) {
  int rows = 0;
  if (!pixelDelta.isNull()) {
    // A touchpad: its pixels add up to rows of the list's row height.
    const int rowPixels = std::max(1, view_->viewport()->height() / std::max(1, PageRows()));
    // Pixels carry over between events: with 24-pixel rows, three moves of +10 add up to 30, which
    // gives one row up (-1) and keeps 6 pixels.
    wheelPixels_ += pixelDelta.y();
    rows = -(wheelPixels_ / rowPixels);
    wheelPixels_ %= rowPixels;
    // Switching to the touchpad drops any wheel leftover, and the wheel branch does the same for
    // pixels.
    wheelAngle_ = 0;
  } else {
    // A wheel: 120 eighths of a degree are one notch of the desktop's count of lines;
    // high-resolution wheels send parts of a notch.
    constexpr int kNotch = 120;
    const int lines = std::max(1, QApplication::wheelScrollLines());
    // One notch of 120 at 3 lines a notch adds 360, giving rows -3 and keeping 0; a half notch of
    // 60 adds 180, giving one row up and keeping 60.
    wheelAngle_ += angleDelta.y() * lines;
    rows = -(wheelAngle_ / kNotch);
    wheelAngle_ %= kNotch;
    wheelPixels_ = 0;
  }
  return rows;
}

void ListControl::SetScrollBarShown(bool shown) {
  if (immBar_ != nullptr) immBar_->setVisible(shown);
}

void ListControl::SetColumnWidths(const std::vector<int32_t>& widths) {
  updating_ = true;
  // Widths beyond the view's columns are ignored, and 0 or negative entries keep that column's
  // current width.
  for (size_t i = 0; i < widths.size() && static_cast<int>(i) < view_->columnCount(); ++i) {
    if (widths[i] > 0) view_->setColumnWidth(static_cast<int>(i), static_cast<int>(widths[i] * unitsX_ + 0.5));
  }
  updating_ = false;
}

std::vector<int32_t> ListControl::ColumnWidths() const {
  std::vector<int32_t> widths;
  for (int i = 0; i < view_->columnCount(); ++i) {
    // Rounded back to dialog units: 150 pixels at 1.5 pixels per unit is 100.
    widths.push_back(static_cast<int32_t>(view_->columnWidth(i) / unitsX_ + 0.5));
  }
  return widths;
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
      // Only the person's drag reports the thumb; the program placing it does not.
      if (callbacks_.scroll && immBar_->isSliderDown()) {
        callbacks_.scroll(kScrollThumbTrack, immBar_->sliderPosition());
      }
      return;
    // Any other action, SliderNoAction included, reports nothing.
    default: return;
  }
  // Qt has already moved the thumb for the action; putting it back to thumb_ leaves it where
  // SetThumb last put it.
  immBar_->setSliderPosition(thumb_);  // the program sets the thumb, not the bar
  if (callbacks_.scroll) callbacks_.scroll(code, 0);
}

QString ListControl::CellFor(const std::vector<std::string>& fields, size_t column,
                             size_t* nextField) const {
  // A column with a field number takes that field (1-based); the others take the field after the
  // previous column's, so field numbers 0, 3, 0 read fields 0, 2 and 3.
  size_t field = *nextField;
  std::string picture;
  if (column < format_.columns.size()) {
    const ListColumn& c = format_.columns[column];
    if (c.fieldNumber > 0) field = c.fieldNumber - 1;
    picture = c.picture;
  }
  *nextField = field + 1;
  // A field the row lacks shows as an empty cell.
  if (field >= fields.size()) return {};
  if (picture.empty()) return QString::fromStdString(fields[field]);
  return QString::fromStdString(Format(fields[field], picture));
}

void ListControl::SetRows(const std::vector<std::string>& rows, int32_t selectedRow) {
  updating_ = true;
  const int columns = view_->columnCount();
  // Existing items are reused; surplus ones are deleted from the end and missing ones are created
  // below.
  while (view_->topLevelItemCount() > static_cast<int>(rows.size())) {
    delete view_->takeTopLevelItem(view_->topLevelItemCount() - 1);
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    QTreeWidgetItem* item = view_->topLevelItem(static_cast<int>(r));
    if (item == nullptr) item = new QTreeWidgetItem(view_);
    const std::vector<std::string> fields = SplitFields(rows[r]);
    size_t nextField = 0;
    for (int c = 0; c < columns; ++c) {
      QString text = CellFor(fields, static_cast<size_t>(c), &nextField);
      // The mask covers only the first 32 columns, one bit each; blank cells stay blank, so a
      // masked column still shows which rows are empty.
      if (c < 32 && (concealedColumns_ & (1u << c)) != 0 && !text.trimmed().isEmpty()) {
        text = QString::fromUtf8(kConcealedCell);
      }
      // Text is set only when it changed, which spares repaints of unchanged cells.
      if (item->text(c) != text) item->setText(c, text);
      const char alignment = static_cast<size_t>(c) < format_.columns.size()
                                 ? format_.columns[static_cast<size_t>(c)].alignment
                                 : 'L';
      item->setTextAlignment(c, ColumnAlignment(alignment));
    }
  }
  // This runs after the items exist, so new rows also get the page's row height.
  FitRows();
  // A selected row of 0, or one past the last row, clears the highlight.
  if (selectedRow >= 1 && selectedRow <= static_cast<int32_t>(rows.size())) {
    QTreeWidgetItem* item = view_->topLevelItem(selectedRow - 1);
    view_->setCurrentItem(item);
    // The highlight is always in sight (an IMM list shows its whole page).
    view_->scrollToItem(item);
  } else {
    view_->clearSelection();
    view_->setCurrentItem(nullptr);
  }
  updating_ = false;
}

void ListControl::SetThumb(int32_t position) {
  // Clamped to the bar's 0..100, so 150 becomes 100.
  thumb_ = std::clamp(position, 0, 100);
  // While the person holds the thumb, it is not moved under them; thumb_ still takes the new
  // value.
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
