/*
 * Implements the text edit on native Qt widgets placed inside a QtWindow's widget. The factory
 * checks the host and builds a QtTextEdit. That object creates either a QLineEdit or a
 * QPlainTextEdit subclass, depending on the mode, and keeps exactly one of `line_` and `plain_`
 * set. Each setter records its value in `options_` and applies it to whichever widget exists. The
 * EditWidget template sends Tab keys up to the window, filters typing and reports focus changes to
 * the delegate. Text changes reach the delegate through signal connections made in the
 * constructor.
 */
#include "platform/qt/qt_text_edit.h"

#include <algorithm>
#include <type_traits>

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStringList>
#include <QTextCursor>

#include "platform/qt/qt_skin_look.h"
#include "platform/qt/qt_window.h"
#include "platform/text.h"

namespace platform::qt {

namespace {

// Red sits in the low byte, then green, then blue.
QColor FromColourRef(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Both press and release count, so neither reaches the edit.
bool IsTab(QEvent* e) {
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
  const int key = static_cast<QKeyEvent*>(e)->key();
  return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// Shared by both widget kinds: Tab goes up to the window, focus changes go
// to the delegate.
template <typename Base>
class EditWidget final : public Base {
 public:
  EditWidget(ITextEditDelegate& delegate, QWidget* parent) : Base(parent), delegate_(delegate) {}

  bool digits_only = false;
  // Only the plain widget reads this; the line edit gets its limit through setMaxLength.
  int max_length = 0;

 protected:
  bool event(QEvent* e) override {
    // Catching Tab here comes before the widget's own handling. The ignored key event is then
    // passed on to the parent window.
    if (IsTab(e)) {
      e->ignore();
      return false;
    }
    return Base::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Digits only refuses typed characters, not pasted ones; a validator
    // would also refuse the bullets of a password edit.
    const QString typed = e->text();
    // Only a printable first character counts as typing, so control keys, arrows and shortcuts
    // pass through.
    const bool types = !typed.isEmpty() && typed.at(0).isPrint();
    if (types && digits_only && !typed.at(0).isDigit()) return;
    if constexpr (std::is_same_v<Base, QPlainTextEdit>) {
      // The line edit has a length limit of its own.
      if (types && max_length > 0 && !this->textCursor().hasSelection() &&
          this->document()->characterCount() - 1 >= max_length) {
        return;
      }
    }
    Base::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    // The base handler runs first, so the widget's focus state is current when the delegate hears
    // of it.
    Base::focusInEvent(e);
    delegate_.OnFocusChange(true);
  }
  void focusOutEvent(QFocusEvent* e) override {
    Base::focusOutEvent(e);
    delegate_.OnFocusChange(false);
  }

 private:
  ITextEditDelegate& delegate_;
};

// The mask character of a password flag that arrives after the edit exists;
// the text held is bullets either way, only the display differs.
class StarMaskStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // Only the password mask character is replaced; every other hint goes to the base style.
    if (hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

using LineWidget = EditWidget<QLineEdit>;
using PlainWidget = EditWidget<QPlainTextEdit>;

class QtTextEdit final : public ITextEdit {
 public:
  QtTextEdit(QWidget* host, const TextEditOptions& options, ITextEditDelegate& delegate)
      : host_(host), options_(options) {
    if (options.mode == TextEditMode::kSingleLine) {
      auto* line = new LineWidget(delegate, host);
      line_ = line;
      line->setFrame(false);
      line->setEchoMode(options.password ? QLineEdit::Password : QLineEdit::Normal);
      line->setReadOnly(options.read_only);
      // The delegate is captured by reference, so it must outlive the widget.
      QObject::connect(line, &QLineEdit::textChanged, [&delegate](const QString&) { delegate.OnTextChanged(); });
      widget_ = line;
    } else {
      auto* plain = new PlainWidget(delegate, host);
      plain_ = plain;
      plain->setFrameShape(QFrame::NoFrame);
      // Tab moves focus rather than inserting a tab, in step with EditWidget's Tab handling.
      plain->setTabChangesFocus(true);
      plain->setReadOnly(options.read_only);
      const QString bars = SkinScrollBarRules();
      plain->verticalScrollBar()->setStyleSheet(bars);
      plain->horizontalScrollBar()->setStyleSheet(bars);
      // An empty corner between the two bars instead of the style's.
      plain->setCornerWidget(new QWidget(plain));
      if (options.mode == TextEditMode::kMultiLineWrap) {
        plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      } else {
        plain->setLineWrapMode(QPlainTextEdit::NoWrap);
        plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      }
      // With a limit of 10 and a paste that leaves 14 characters, the excess of 4 is deleted just
      // before the caret. That removal fires textChanged again, and this time the call within the
      // limit reports it.
      QObject::connect(plain, &QPlainTextEdit::textChanged, [plain, &delegate] {
        // A paste past the limit loses what goes beyond it, before the
        // caret; the removal reports the change.
        const int excess = plain->document()->characterCount() - 1 - plain->max_length;
        if (plain->max_length > 0 && excess > 0) {
          QTextCursor c = plain->textCursor();
          c.clearSelection();
          c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, excess);
          c.removeSelectedText();
          return;
        }
        delegate.OnTextChanged();
      });
      widget_ = plain;
    }
    // These go through the setters, so `options_` and the widget agree from the start.
    SetDigitsOnly(options.digits_only);
    SetMaxLength(options.max_length);
    // Starts with colour 0 for the text and a transparent background.
    SetColours(0, std::nullopt);
    // Focus given to the host window passes to the edit.
    host->setFocusProxy(widget_);
    widget_->show();
  }

  ~QtTextEdit() override {
    // The QPointers turn null if Qt already destroyed the host or the widget, and deleting a null
    // pointer does nothing. The proxy is cleared only while it still points at this widget.
    if (host_ != nullptr && host_->focusProxy() == widget_) host_->setFocusProxy(nullptr);
    delete widget_.data();
  }

  void SetGeometry(const Rect& rect) override {
    widget_->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  }
  Rect Geometry() const override {
    const QRect g = widget_->geometry();
    return Rect::FromSize(g.x(), g.y(), g.width(), g.height());
  }
  void SetVisible(bool visible) override { widget_->setVisible(visible); }
  void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  TextEditMode Mode() const override { return options_.mode; }

  void SetPassword(bool password) override {
    options_.password = password;
    if (line_ == nullptr) return;
    // The star style is installed only when an existing non-password line edit becomes a password
    // edit; one created as a password edit keeps the style's default mask. Once installed, the
    // style stays on the widget and is parented to it.
    if (password && line_->echoMode() != QLineEdit::Password && star_style_ == nullptr) {
      star_style_ = new StarMaskStyle;
      star_style_->setParent(line_);
      line_->setStyle(star_style_);
    }
    line_->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  }
  bool IsPassword() const override { return options_.password; }
  void SetReadOnly(bool read_only) override {
    options_.read_only = read_only;
    if (line_ != nullptr) line_->setReadOnly(read_only);
    if (plain_ != nullptr) plain_->setReadOnly(read_only);
  }
  void SetDigitsOnly(bool digits_only) override {
    options_.digits_only = digits_only;
    if (line_ != nullptr) line_->digits_only = digits_only;
    if (plain_ != nullptr) plain_->digits_only = digits_only;
  }
  void SetMaxLength(int characters) override {
    options_.max_length = characters;
    // A limit of 0 or below restores 32767, QLineEdit's default.
    if (line_ != nullptr) line_->setMaxLength(characters > 0 ? characters : 32767);
    if (plain_ != nullptr) plain_->max_length = characters;
  }

  void SetFont(const std::wstring& family, int pixel_size, std::int32_t style) override {
    QFont font(QString::fromStdWString(family));
    if (pixel_size > 0) font.setPixelSize(pixel_size);
    font.setBold((style & kFontBold) != 0);
    font.setUnderline((style & kFontUnderline) != 0);
    font.setItalic((style & kFontItalic) != 0);
    widget_->setFont(font);
  }

  void SetColours(std::uint32_t text, std::optional<std::uint32_t> background) override {
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Text, FromColourRef(text));
    // Without a background, the base is transparent and neither the widget nor the viewport fills
    // itself.
    const QColor base = background ? FromColourRef(*background) : QColor(Qt::transparent);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Window, base);
    SetSkinSelection(palette);
    widget_->setPalette(palette);
    widget_->setAutoFillBackground(false);
    // Only the plain edit's viewport paints a background, and only when a colour is given.
    if (plain_ != nullptr) plain_->viewport()->setAutoFillBackground(background.has_value());
  }

  void SetText(const std::wstring& text) override {
    const QString q = QString::fromStdWString(text);
    if (line_ != nullptr) {
      line_->setText(q);
    } else {
      plain_->setPlainText(q);
      // The caret goes to the end of the new text.
      plain_->moveCursor(QTextCursor::End);
    }
  }
  std::wstring Text() const override {
    return line_ != nullptr ? line_->text().toStdWString() : plain_->toPlainText().toStdWString();
  }
  int Caret() const override {
    return line_ != nullptr ? line_->cursorPosition() : plain_->textCursor().position();
  }
  void SetCaret(int position) override { SetSelection(position, position); }
  void SetSelection(int start, int end) override {
    // The line edit takes the positions unchecked; the plain edit below clamps both to the
    // document length.
    if (line_ != nullptr) {
      if (start == end) {
        line_->setCursorPosition(end);
      } else {
        line_->setSelection(start, end - start);
      }
      return;
    }
    QTextCursor c = plain_->textCursor();
    const int size = plain_->document()->characterCount() - 1;
    c.setPosition(std::clamp(start, 0, size));
    // `start` becomes the anchor and `end` the caret, so end < start selects backwards.
    c.setPosition(std::clamp(end, 0, size), QTextCursor::KeepAnchor);
    plain_->setTextCursor(c);
  }
  void Selection(int& start, int& end) const override {
    if (line_ != nullptr) {
      if (line_->hasSelectedText()) {
        start = line_->selectionStart();
        end = start + line_->selectionLength();
      } else {
        start = end = line_->cursorPosition();
      }
      return;
    }
    const QTextCursor c = plain_->textCursor();
    // selectionStart and selectionEnd come ordered, whichever way the selection was made.
    start = c.selectionStart();
    end = c.selectionEnd();
  }
  void SetFocus() override { widget_->setFocus(Qt::OtherFocusReason); }
  bool HasFocus() const override { return widget_->hasFocus(); }

  void SetCompletions(const std::vector<std::wstring>& texts) override {
    // Only single-line edits take completions, and an empty list removes the completer.
    if (line_ == nullptr) return;
    if (texts.empty()) {
      line_->setCompleter(nullptr);
      return;
    }
    QStringList list;
    for (const std::wstring& t : texts) list << QString::fromStdWString(t);
    // A new completer is built on each call, parented to the line edit; setCompleter replaces the
    // previous one. Matching ignores case and shows a popup list.
    auto* completer = new QCompleter(list, line_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    line_->setCompleter(completer);
  }
  void SetUpdatesEnabled(bool enabled) override { widget_->setUpdatesEnabled(enabled); }

 private:
  QPointer<QWidget> host_;
  TextEditOptions options_;
  QPointer<QWidget> widget_;
  LineWidget* line_ = nullptr;
  PlainWidget* plain_ = nullptr;
  QStyle* star_style_ = nullptr;  // owned by line_
};

}  // namespace

std::unique_ptr<ITextEdit> QtTextEditFactory::CreateTextEdit(IPlatformWindow& host, const TextEditOptions& options,
                                                             ITextEditDelegate& delegate) {
  auto* window = dynamic_cast<QtWindow*>(&host);
  // Returns nullptr when the host is not a QtWindow or has no widget.
  if (window == nullptr || window->widget() == nullptr) return nullptr;
  return std::make_unique<QtTextEdit>(window->widget(), options, delegate);
}

}  // namespace platform::qt
