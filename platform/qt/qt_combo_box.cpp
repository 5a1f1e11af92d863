/*
 * Puts a QComboBox subclass, NativeComboBox, behind the IComboBox interface. QtComboBox creates it
 * as a child of the window's widget; the subclass writes popup, hover and focus state straight
 * into its owner's fields and reports each change to the delegate. Changes made through the
 * interface run under QSignalBlocker, so only the user's choices, through `activated`, and typed
 * text, through `textEdited`, reach the delegate as selection and edit changes. Colours, arrow
 * width and editability all end in ApplyStyle, which rebuilds the palette and style sheet, and
 * Render copies the widget's picture into a Surface.
 */
#include "platform/qt/qt_combo_box.h"

#include <algorithm>
#include <cstring>

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QStringList>
#include <QStyledItemDelegate>

#include "platform/qt/qt_skin_look.h"
#include "platform/qt/qt_text.h"

namespace platform::qt {

namespace {

QString ToQ(const std::wstring& text) { return QString::fromStdWString(text); }

// 0x00BBGGRR as a style sheet colour.
QString CssColour(std::uint32_t colour) {
  // Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33, so "#996633".
  return QStringLiteral("#%1%2%3")
      .arg(colour & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((colour >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((colour >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

bool IsTab(const QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(e);
  // Key_Backtab is what Shift+Tab arrives as.
  return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
}

}  // namespace

class NativeComboBox final : public QComboBox {
 public:
  NativeComboBox(QtComboBox& owner, QWidget* parent) : QComboBox(parent), owner_(owner) {
    setFrame(false);
    // Without WA_Hover the widget gets no HoverEnter or HoverLeave events, and IsHover would never
    // change.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // Events of the list view also pass through eventFilter below, which hands them to QComboBox's
    // own filter.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    view()->installEventFilter(this);
    // The list's own delegate ignores style sheet rules for its items.
    setItemDelegate(new QStyledItemDelegate(this));
  }

  void showPopup() override {
    // The list takes the keyboard before the combo box lets it go, so
    // the owner never sees all three parts without focus in between.
    owner_.popup_ = true;
    Focus(ComboPart::kList, true);
    owner_.delegate_.OnDropDown(true);
    QComboBox::showPopup();
  }

  void hidePopup() override {
    QComboBox::hidePopup();
    // ClearFocus and HidePopup call this even when no list is shown; the guard keeps the delegate
    // from hearing a close that had no open.
    if (!owner_.popup_) return;
    owner_.popup_ = false;
    Focus(ComboPart::kList, false);
    owner_.delegate_.OnDropDown(false);
  }

  void Focus(ComboPart part, bool focused) {
    bool& f = owner_.focus_[static_cast<int>(part)];
    // Only real changes reach the delegate, so repeated focus events for the same part are
    // swallowed.
    if (f == focused) return;
    f = focused;
    owner_.delegate_.OnFocusChange(part, focused);
  }

 protected:
  bool event(QEvent* e) override {
    // The toolkit moves the focus itself: Tab goes up to the window.
    if (IsTab(e) && parentWidget() != nullptr) {
      QApplication::sendEvent(parentWidget(), e);
      // Returning true keeps QComboBox from handling the Tab itself.
      return true;
    }
    switch (e->type()) {
      case QEvent::HoverEnter:
        // The flag is set before the delegate is told, so IsHover already agrees during the
        // callback.
        owner_.hover_ = true;
        owner_.delegate_.OnHoverChange(true);
        break;
      case QEvent::HoverLeave:
        owner_.hover_ = false;
        owner_.delegate_.OnHoverChange(false);
        break;
      default: break;
    }
    return QComboBox::event(e);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    // Only the line edit is filtered here; WatchEditor installs this filter on it.
    if (watched == lineEdit()) {
      if (IsTab(e) && parentWidget() != nullptr) {
        QApplication::sendEvent(parentWidget(), e);
        return true;
      }
    }
    return QComboBox::eventFilter(watched, e);
  }

  // The edit of an editable combo box hands its focus to the combo box,
  // which passes the keys on: its focus is the edit's.
  void focusInEvent(QFocusEvent* e) override {
    QComboBox::focusInEvent(e);
    Focus(lineEdit() != nullptr ? ComboPart::kEdit : ComboPart::kCombo, true);
  }

  void focusOutEvent(QFocusEvent* e) override {
    QComboBox::focusOutEvent(e);
    // The list part is not cleared here: hidePopup does that when the list closes.
    Focus(ComboPart::kEdit, false);
    Focus(ComboPart::kCombo, false);
  }

 private:
  QtComboBox& owner_;
};

QtComboBox::QtComboBox(QWidget& parent, IComboBoxDelegate& delegate) : delegate_(delegate) {
  combo_ = new NativeComboBox(*this, &parent);
  // Hidden until the owner calls SetVisible.
  combo_->hide();
  // The window's focus is the combo box's.
  parent.setFocusProxy(combo_);
  // Qt emits `activated` only on a choice by the user, never on setCurrentIndex, so selections
  // made through the interface are not echoed to the delegate.
  QObject::connect(combo_, &QComboBox::activated, combo_, [this](int index) { delegate_.OnSelectionChange(index); });
  // The first style uses the defaults: black text on a white ground, no arrow width.
  ApplyStyle();
}

QtComboBox::~QtComboBox() {
  // A parent widget deleted first took the combo box with it.
  delete combo_.data();
}

QWidget* QtComboBox::widget() const { return combo_.data(); }

void QtComboBox::SetGeometry(const Rect& rect) { combo_->setGeometry(rect.left, rect.top, rect.Width(), rect.Height()); }

Rect QtComboBox::Geometry() const {
  const QRect g = combo_->geometry();
  return Rect::FromSize(g.x(), g.y(), g.width(), g.height());
}

void QtComboBox::SetVisible(bool visible) { combo_->setVisible(visible); }
void QtComboBox::SetEnabled(bool enabled) { combo_->setEnabled(enabled); }

void QtComboBox::SetOptions(const ComboOptions& options) {
  const bool was_editable = options_.editable;
  options_ = options;
  // Only a change of editability touches the widget; `sorted` affects later AddItem calls only,
  // and existing items keep their order.
  if (options.editable != was_editable) {
    combo_->setEditable(options.editable);
    // setEditable(true) creates a fresh line edit each time, so it must be watched and styled
    // again.
    if (options.editable) WatchEditor();
    ApplyStyle();
  }
}

void QtComboBox::WatchEditor() {
  QLineEdit* edit = combo_->lineEdit();
  if (edit == nullptr) return;
  edit->installEventFilter(combo_);
  edit->setFrame(false);
  // Typed text stays the edit's: the owner decides what becomes an item.
  combo_->setInsertPolicy(QComboBox::NoInsert);
  combo_->setCompleter(nullptr);
  QObject::connect(edit, &QLineEdit::textEdited, combo_,
                   [this](const QString& text) { delegate_.OnEditChange(text.toStdWString()); });
}

int QtComboBox::AddItem(const std::wstring& text) {
  int index = Count();
  if (options_.sorted) {
    std::vector<std::wstring> texts;
    texts.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) texts.push_back(ItemText(i));
    // The current texts are copied each time, so a sorted add costs time in proportion to the item
    // count.
    index = SortedInsertIndex(texts, text);
  }
  InsertItem(index, text);
  return index;
}

void QtComboBox::InsertItem(int index, const std::wstring& text) {
  // Example: with 3 items, index 10 becomes 3, an append, and -5 becomes 0.
  index = std::clamp(index, 0, Count());
  // Inserting into an empty list would make the item current; the owner
  // chooses the selection.
  const QSignalBlocker quiet(combo_);
  const bool was_empty = Count() == 0;
  // The edit text is saved because clearing the current index below would replace it; it is put
  // back afterwards.
  const QString edit = combo_->isEditable() ? combo_->currentText() : QString();
  combo_->insertItem(index, ToQ(text));
  if (was_empty) {
    combo_->setCurrentIndex(-1);
    if (combo_->isEditable()) combo_->setEditText(edit);
  }
}

void QtComboBox::RemoveItem(int index) {
  if (index < 0 || index >= Count()) return;
  const QSignalBlocker quiet(combo_);
  const int current = combo_->currentIndex();
  const QString edit = combo_->isEditable() ? combo_->currentText() : QString();
  // Only removing the current item clears the selection; removing another one keeps whatever Qt
  // makes current.
  combo_->removeItem(index);
  // As the desktop's combo box does: the current item gone, nothing is.
  if (current == index) {
    combo_->setCurrentIndex(-1);
    if (combo_->isEditable()) combo_->setEditText(edit);
  }
}

void QtComboBox::ClearItems() {
  const QSignalBlocker quiet(combo_);
  combo_->clear();
}

int QtComboBox::Count() const { return combo_->count(); }

std::wstring QtComboBox::ItemText(int index) const {
  if (index < 0 || index >= Count()) return {};
  return combo_->itemText(index).toStdWString();
}

void QtComboBox::SetItemFont(int index, const IFont* font) {
  if (index < 0 || index >= Count()) return;
  // A null font stores an empty QVariant, which drops the item's own font so it uses the list's.
  combo_->setItemData(index, font != nullptr ? QVariant(ToQFont(*font)) : QVariant(), Qt::FontRole);
}

void QtComboBox::SetCurrentIndex(int index) {
  const QSignalBlocker quiet(combo_);
  // An index out of range selects nothing (-1), and no signal reaches the delegate.
  combo_->setCurrentIndex(index >= 0 && index < Count() ? index : -1);
}

int QtComboBox::CurrentIndex() const { return combo_->currentIndex(); }

void QtComboBox::SetEditText(const std::wstring& text) {
  if (!combo_->isEditable()) return;
  // The line edit's signals are blocked, not just the combo box's, since textEdited comes from the
  // edit.
  const QSignalBlocker quiet(combo_->lineEdit());
  combo_->setEditText(ToQ(text));
}

// On a non-editable box this is the current item's text, or empty when nothing is selected.
std::wstring QtComboBox::EditText() const { return combo_->currentText().toStdWString(); }

void QtComboBox::SetPlaceholder(const std::wstring& text) {
  combo_->setPlaceholderText(ToQ(text));
  // The combo box's placeholder shows when nothing is selected; an editable box shows its edit's
  // placeholder instead.
  if (QLineEdit* edit = combo_->lineEdit()) edit->setPlaceholderText(ToQ(text));
}

void QtComboBox::SetFont(const IFont& font) {
  combo_->setFont(ToQFont(font));
  // The popup list takes the font too, so items match the closed box.
  combo_->view()->setFont(ToQFont(font));
  // The edit keeps a font of its own once styled.
  if (QLineEdit* edit = combo_->lineEdit()) edit->setFont(ToQFont(font));
}

void QtComboBox::SetColours(std::uint32_t text, std::uint32_t background) {
  text_colour_ = text;
  background_ = background;
  ApplyStyle();
}

void QtComboBox::SetArrowWidth(int width) {
  // A negative width becomes 0; the value is the drop-down area's width in the style sheet.
  arrow_width_ = std::max(0, width);
  ApplyStyle();
}

void QtComboBox::ApplyStyle() {
  // No frame, bevel, arrow or ground: the window's picture is all of that.
  const QString text = CssColour(text_colour_);
  QPalette palette = combo_->palette();
  // The placeholder takes the text colour, decoded from 0x00BBGGRR as CssColour does.
  palette.setColor(QPalette::PlaceholderText,
                   QColor(static_cast<int>(text_colour_ & 0xFF), static_cast<int>((text_colour_ >> 8) & 0xFF),
                          static_cast<int>((text_colour_ >> 16) & 0xFF)));
  SetSkinSelection(palette);
  combo_->setPalette(palette);
  // The edit holds a palette of its own and would otherwise keep the old colours.
  if (QLineEdit* edit = combo_->lineEdit()) edit->setPalette(palette);
  const QString ground = CssColour(background_);
  QString sheet =
      QStringLiteral("QComboBox { border: none; background: transparent; color: %1; padding: 0 0 0 3px;"
                     " combobox-popup: 0; }"
                     "QComboBox:disabled { color: %1; }"
                     "QComboBox::drop-down { border: none; width: %3px; subcontrol-origin: padding;"
                     " subcontrol-position: top right; }"
                     "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
                     "QComboBox QLineEdit { border: none; background: transparent; color: %1; padding: 0; }"
                     "QComboBox QAbstractItemView { border: 1px solid %4; background: %2; color: %1;"
                     " padding: 1px; outline: 0; }"
                     "QComboBox QAbstractItemView::item { min-height: 18px; padding: 0 2px; border: none;"
                     " border-radius: 4px; }"
                     "QComboBox QAbstractItemView::item:hover { background: %5; color: %1; }"
                     "QComboBox QAbstractItemView::item:selected { background: %6; color: #ffffff; }")
          .arg(text, ground)
          .arg(arrow_width_)
          .arg(QLatin1String(kSkinMuted), QLatin1String(kSkinHover), QLatin1String(kSkinAccent));
  sheet += SkinScrollBarRules(QStringLiteral("QComboBox QAbstractItemView "));
  combo_->setStyleSheet(sheet);
  // The style without the sheet chose scroll arrows for the list, and the
  // list keeps that choice: a long list scrolls with the skin's bar instead.
  combo_->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Both go through NativeComboBox's overrides, so popup_ and the delegate stay in step.
void QtComboBox::ShowPopup() { combo_->showPopup(); }
void QtComboBox::HidePopup() { combo_->hidePopup(); }
void QtComboBox::SetFocus() { combo_->setFocus(Qt::OtherFocusReason); }

void QtComboBox::ClearFocus() {
  // The popup is closed first so the list's focus and the drop-down close are reported before the
  // box loses focus.
  combo_->hidePopup();
  combo_->clearFocus();
}

bool QtComboBox::HasFocus(ComboPart part) const { return focus_[static_cast<int>(part)]; }

Surface QtComboBox::Render() {
  // ARGB32 gives four bytes per pixel, matching the width * 4 copied per row.
  const QImage image = combo_->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  Surface out(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    // Rows are copied one at a time, so the Surface's row layout need not match the image's.
    std::memcpy(out.Row(y), image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
  }
  return out;
}

}  // namespace platform::qt
