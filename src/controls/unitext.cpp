#include "controls/unitext.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "controls/unitext_edit.h"
#include "controls/unitext_file.h"
#include "controls/control_events.h"
#include "controls/control_paint.h"
#include "controls/unitext_common.h"
#include "platform/textfile.h"

namespace velmora::controls {

UniText::UniText(QWidget* parent)
    : QWidget(parent), BoxControlMembers(this, QStringLiteral("UniText"), KeyCaptureFlags{false, true, false}) {
    // Initialize: the byte-order marks are constants of the file code; the
    // platform probes have nothing to find here.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

UniText::~UniText() {
    // Terminate.
    keyboardHook_.ClearKeyboardHook();
    if (edit_) destroyEditWindow();
    hooks_.EndAllSubclasses();
}

// --- properties --------------------------------------------------------------

void UniText::InitProperties() {
    takeAmbient();
    appearance_ = 0;
    backRgb_ = ResolveColor(backColor_);
    borderStyle_ = 2;
    capture_ = KeyCaptureFlags{false, true, false};
    enabled_ = true;
    QWidget::setEnabled(true);
    activeCodepage_ = kSystemAnsiCodePage;
    fileCodepage_ = 0;
    font_ = ambient_.Font;
    foreColor_ = SystemColor(COLOR_WINDOWTEXT);
    foreRgb_ = ResolveColor(foreColor_);
    hideSelection_ = true;
    useEvents_ = true;
    multiLine_ = false;
    scrollBars_ = 0;
    alignment_ = 0;
    locked_ = false;
    maxLength_ = 0;
    passwordChar_.clear();
    storedText_.clear();
    rightToLeft_ = false;
    bom_ = 0;
    commonTail();
}

void UniText::ReadProperties(const PropertyBag& bag) {
    takeAmbient();
    alignment_ = ReadInt32(bag, "Alignment", 0);
    appearance_ = ReadInt32(bag, "Appearance", 0);
    backColor_ = ReadInt32(bag, "BackColor", SystemColor(COLOR_WINDOW));
    backRgb_ = ResolveColor(backColor_);
    borderStyle_ = ReadInt32(bag, "BorderStyle", 2);
    capture_.CaptureEnter = ReadBool(bag, "CaptureEnter", false);
    capture_.CaptureEsc = ReadBool(bag, "CaptureEsc", false);
    capture_.CaptureTab = ReadBool(bag, "CaptureTab", false);
    enabled_ = ReadBool(bag, "Enabled", true);
    QWidget::setEnabled(enabled_);
    fileCodepage_ = ReadInt32(bag, "FileCodepage", 0);
    activeCodepage_ = fileCodepage_ ? fileCodepage_ : kSystemAnsiCodePage;
    font_ = FontFromVariant(bag.ReadProperty("Font"), ambient_.Font);
    foreColor_ = ReadInt32(bag, "ForeColor", SystemColor(COLOR_WINDOWTEXT));
    foreRgb_ = ResolveColor(foreColor_);
    hideSelection_ = ReadBool(bag, "HideSelection", true);
    locked_ = ReadBool(bag, "Locked", false);
    maxLength_ = ReadInt32(bag, "MaxLength", -1);
    mouseIcon_ = bag.ReadProperty("MouseIcon").value<QPixmap>();
    mousePointer_ = static_cast<int16_t>(ReadInt32(bag, "MousePointer", 0));
    multiLine_ = ReadBool(bag, "MultiLine", false);
    passwordChar_ = bag.ReadProperty("PasswordChar", QString()).toString().left(1);
    rightToLeft_ = ReadBool(bag, "RightToLeft", false);
    scrollBars_ = ReadInt32(bag, "ScrollBars", 0);
    storedText_ = FromUtf16LeBytes(bag.ReadProperty("Text", QByteArray()).toByteArray());
    useEvents_ = ReadBool(bag, "UseEvents", true);
    commonTail();
}

PropertyBag UniText::WriteProperties() const {
    PropertyBag bag;
    bag.WriteProperty("Alignment", alignment_);
    bag.WriteProperty("Appearance", appearance_);
    bag.WriteProperty("BackColor", backColor_);
    bag.WriteProperty("BorderStyle", borderStyle_);
    bag.WriteProperty("CaptureEnter", capture_.CaptureEnter);
    bag.WriteProperty("CaptureEsc", capture_.CaptureEsc);
    bag.WriteProperty("CaptureTab", capture_.CaptureTab);
    bag.WriteProperty("Enabled", enabled_);
    bag.WriteProperty("FileCodepage", fileCodepage_);
    bag.WriteProperty("Font", FontToVariant(font_));
    bag.WriteProperty("ForeColor", foreColor_);
    bag.WriteProperty("HideSelection", hideSelection_);
    bag.WriteProperty("Locked", locked_);
    bag.WriteProperty("MaxLength", maxLength_);
    bag.WriteProperty("MouseIcon", mouseIcon_);
    bag.WriteProperty("MousePointer", static_cast<int>(static_cast<int16_t>(mousePointer_)));
    bag.WriteProperty("MultiLine", multiLine_);
    bag.WriteProperty("PasswordChar", passwordChar_);
    bag.WriteProperty("RightToLeft", rightToLeft_);
    bag.WriteProperty("ScrollBars", scrollBars_);
    bag.WriteProperty("Text", Utf16LeBytes(Text()));
    bag.WriteProperty("UseEvents", useEvents_);
    return bag;
}

void UniText::commonTail() {
    startBoxHooks([this](const KeyMessage& m) { return TranslateAccelerator(m); });
    propertiesLoaded_ = true;
    applyCursor();
    CreateEditWindow();
}

// --- the edit window -------------------------------------------------------

void UniText::destroyEditWindow() {
    if (!edit_) return;
    QWidget* w = edit_->widget();
    hooks_.EndSubclass(w);
    storedText_ = edit_->windowText();
    edit_->onTextChanged = nullptr;
    edit_->keyboardHook = nullptr;
    edit_ = nullptr;
    editWidget_ = nullptr;
    deleteInnerWindow(w);
}

void UniText::CreateEditWindow() {
    // What a new window takes over from the old one.
    int hScroll = 0, vScroll = 0, selStart = 0, selEnd = 0;
    bool hadFocus = false;
    if (edit_) {
        hScroll = ScrollHorizontal();
        vScroll = ScrollVertical();
        edit_->getSel(selStart, selEnd);
        hadFocus = edit_->widget()->hasFocus();
        destroyEditWindow();
    }

    const bool multi = multiLine_ && scrollBars_ >= 0 && scrollBars_ <= 3;
    UniTextEditWindow* e;
    if (multi) {
        auto* p = new UniPlainEditWindow(this);
        // Word wrap without automatic horizontal scrolling (vertical bar only).
        p->setLineWrapMode(scrollBars_ == 2 ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        p->setHorizontalScrollBarPolicy((scrollBars_ & 1) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        p->setVerticalScrollBarPolicy((scrollBars_ & 2) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        QTextOption option = p->document()->defaultTextOption();
        option.setAlignment(alignment_ == 1 ? Qt::AlignRight : alignment_ == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
        p->document()->setDefaultTextOption(option);
        connect(p->horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { scrollBarAction(1); });
        connect(p->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { scrollBarAction(2); });
        e = p;
    } else {
        e = new UniLineEditWindow(this);
    }
    QWidget* w = e->widget();
    w->setLayoutDirection(rightToLeft_ ? Qt::RightToLeft : Qt::LeftToRight);
    e->setReadOnlyState(locked_);
    e->setFramed(appearance_ != 0 && borderStyle_ != 0);
    w->setMouseTracking(true);
    if (auto* p = dynamic_cast<UniPlainEditWindow*>(e)) p->viewport()->setMouseTracking(true);
    e->setWindowText(storedText_);
    edit_ = e;
    editWidget_ = w;
    placeEditWindow();
    applyColors();

    if (!passwordChar_.isEmpty() && !multi) e->setPasswordCharacter(passwordChar_.at(0));
    // The limit: 0 lets the window use its own maximum.
    const uint32_t limit = static_cast<uint32_t>(maxLength_);
    e->setLimit(limit == 0 ? (multi ? 0xFFFFFFFFu : 0x7FFFFFFEu) : limit);
    m_Font_FontChanged(QString());

    const bool sub = hooks_.ssc_Subclass(
        w, [this](bool b, bool& h, bool& r, QObject* win, QEvent* ev) { EditWindowProc(b, h, r, win, ev); });
    if (sub) {
        hooks_.AddSubclassMessages(w, MSG_BEFORE,
                                   {QEvent::KeyPress, QEvent::ContextMenu, QEvent::MouseButtonPress});
        hooks_.AddSubclassMessages(w, MSG_AFTER,
                                   {QEvent::ContextMenu, QEvent::KeyRelease, QEvent::Leave, QEvent::MouseMove,
                                    QEvent::Wheel, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::FocusIn});
    }
    e->keyboardHook = &keyboardHook_;
    e->onTextChanged = [this] { textChangedByEdit(); };

    setFocusProxy(w);
    w->show();
    if (selStart != 0 || selEnd != 0) SetSel(selStart, selEnd);
    if (hScroll != 0) setScrollHorizontal(hScroll);
    if (vScroll != 0) setScrollVertical(vScroll);
    if (hadFocus) w->setFocus(Qt::OtherFocusReason);
}

void UniText::placeEditWindow() {
    if (!edit_) return;
    if (appearance_ == 0) {
        edit_->widget()->setGeometry(borderStyle_, borderStyle_, clientRect_.width() - 2 * borderStyle_,
                                     clientRect_.height() - 2 * borderStyle_);
    } else {
        edit_->widget()->setGeometry(0, 0, width(), height());
    }
    edit_->widget()->update();
}

void UniText::resizeHandling() {
    clientRect_ = QRect(0, 0, width(), height());
    placeEditWindow();
    update();
}

void UniText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    resizeHandling();
}

void UniText::applyColors() {
    if (!edit_) return;
    QWidget* w = edit_->widget();
    QPalette pal = w->palette();
    // Read-only and disabled boxes are painted with the same colours.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, ToQColor(backRgb_));
        pal.setColor(group, QPalette::Window, ToQColor(backRgb_));
        pal.setColor(group, QPalette::Text, ToQColor(foreRgb_));
    }
    if (hideSelection_) {
        // Without the focus the selection is not shown.
        pal.setColor(QPalette::Inactive, QPalette::Highlight, ToQColor(backRgb_));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText, ToQColor(foreRgb_));
    }
    w->setPalette(pal);
    w->update();
}

void UniText::paintEvent(QPaintEvent*) {
    // The control window's background is never erased: the edit window
    // covers it, and the frame around it is the border.
}

void UniText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        resolveColors();
        update();
    }
}

void UniText::m_Font_FontChanged(const QString&) {
    if (!edit_) return;
    edit_->widget()->setFont(BuildControlFont(font_, LogicalDpiY(this)));
    emit FontChanged();
}

void UniText::textChangedByEdit() {
    if (!useEvents_) return;
    emit Update();
    emit Change();
}

void UniText::scrollBarAction(int direction) {
    // The scroll bar has moved the text by the time the event comes.
    QMetaObject::invokeMethod(this, [this, direction] { emit Scroll(direction); }, Qt::QueuedConnection);
}

QWidget* UniText::hWnd() const { return edit_ ? edit_->widget() : nullptr; }

// --- members ---------------------------------------------------------------

void UniText::setAlignment(int value) {
    if (value == alignment_ || !multiLine_) return;
    alignment_ = value;
    CreateEditWindow();
}

void UniText::setAppearance(int value) {
    appearance_ = value;
    CreateEditWindow();
}

void UniText::setBorderStyle(int value) {
    borderStyle_ = value;
    if (appearance_ != 0) CreateEditWindow();
    else resizeHandling();
}

bool UniText::CanUndo() const { return edit_ && edit_->canUndo(); }

void UniText::ClearUndo() {
    if (edit_) edit_->clearUndo();
}

void UniText::setEnabled(bool value) {
    if (value == enabled_ || !edit_) return;
    QWidget::setEnabled(value);
    enabled_ = value;
}

void UniText::setFileCodepage(int value) {
    fileCodepage_ = value;
    activeCodepage_ = value ? value : kSystemAnsiCodePage;
}

int UniText::FirstVisibleLine() const { return edit_ ? edit_->firstVisibleLine() : 0; }

void UniText::fontMemberChanged(const QString& propertyName) {
    m_Font_FontChanged(propertyName);
    // A whole new font repaints the edit window as well.
    if (propertyName.isEmpty() && edit_) edit_->widget()->update();
}

QString UniText::GetLine(int line, int maxLength) const {
    if (maxLength < 1 || !edit_) return {};
    const int count = edit_->lineCount();
    int index;
    if (line >= 1 && line <= count) index = line - 1;
    else if (line == 0) index = edit_->lineFromChar(-1);
    else if (line < 0 && -line < count) index = count + line - 1;
    else return {};
    return edit_->lineText(index).left(maxLength);
}

void UniText::GetSel(int& selStart, int& selEnd) const {
    if (edit_) edit_->getSel(selStart, selEnd);
}

void UniText::setHideSelection(bool value) {
    if (value == hideSelection_) return;
    hideSelection_ = value;
    CreateEditWindow();
}

int UniText::LastVisibleLine() const { return edit_ ? edit_->lastVisibleLine() : 0; }

int UniText::Length() const { return edit_ ? edit_->length() : 0; }

int UniText::Line(int selection) const {
    if (!edit_) return 0;
    if (selection == 0) return edit_->lineFromChar(-1);
    int s = 0, e = 0;
    edit_->getSel(s, e);
    return edit_->lineFromChar(e);
}

int UniText::LineHeight() const {
    if (!edit_) return 0;
    const int last = edit_->lastVisibleLine();
    const int first = edit_->firstVisibleLine();
    if (last == first) return 0;
    // Above 255 the quotient does not fit the 8-bit answer.
    return std::min(255, edit_->textAreaHeight() / (last - first));
}

int UniText::Lines() const { return edit_ ? edit_->lineCount() : 0; }

void UniText::setLocked(bool value) {
    if (value == locked_) return;
    locked_ = value;
    CreateEditWindow();
}

int UniText::MaxLength() {
    if (edit_) maxLength_ = static_cast<int>(edit_->limit);
    if (maxLength_ == 0x7FFFFFFE || maxLength_ == -1) {
        maxLength_ = -1;
        return 0;
    }
    return maxLength_;
}

void UniText::setMaxLength(int value) {
    maxLength_ = value == 0 ? -1 : value;
    if (edit_) edit_->setLimit(static_cast<uint32_t>(maxLength_));
}

bool UniText::Modified() const { return edit_ && edit_->modified(); }

void UniText::setModified(bool value) {
    if (edit_) edit_->setModified(value);
}

void UniText::setMultiLine(bool value) {
    if (value == multiLine_) return;
    multiLine_ = value;
    CreateEditWindow();
}

void UniText::setPasswordChar(const QString& value) {
    if (value.isEmpty()) {
        if (passwordChar_.isEmpty()) return;
        passwordChar_.clear();
        CreateEditWindow();
        return;
    }
    const QString c = value.left(1);
    if (c == passwordChar_) return;
    const bool wasEmpty = passwordChar_.isEmpty();
    passwordChar_ = c;
    if (wasEmpty) CreateEditWindow();
    else if (edit_ && !edit_->isMultiLine()) edit_->setPasswordCharacter(c.at(0));
}

void UniText::setRightToLeft(bool value) {
    if (value == rightToLeft_) return;
    rightToLeft_ = value;
    CreateEditWindow();
}

void UniText::setScrollBars(int value) {
    if (value == scrollBars_) return;
    scrollBars_ = value;
    CreateEditWindow();
}

int UniText::ScrollHorizontal() const {
    if (!edit_ || !(scrollBars_ == 1 || scrollBars_ == 3)) return 0;
    QScrollBar* bar = edit_->scrollBar(Qt::Horizontal);
    return bar ? bar->value() : 0;
}

void UniText::setScrollHorizontal(int value) {
    if (!edit_ || !(scrollBars_ == 1 || scrollBars_ == 3) || value < 0 || value > 32767) return;
    if (QScrollBar* bar = edit_->scrollBar(Qt::Horizontal)) bar->setValue(value);
    emit Scroll(1);
}

void UniText::ScrollToCaret() {
    if (edit_) edit_->scrollToCaret();
}

int UniText::ScrollVertical() const {
    if (!edit_ || !(scrollBars_ == 2 || scrollBars_ == 3)) return 0;
    QScrollBar* bar = edit_->scrollBar(Qt::Vertical);
    return bar ? bar->value() : 0;
}

void UniText::setScrollVertical(int value) {
    if (!edit_ || !(scrollBars_ == 2 || scrollBars_ == 3) || value < 0 || value > 32767) return;
    if (QScrollBar* bar = edit_->scrollBar(Qt::Vertical)) bar->setValue(value);
    emit Scroll(2);
}

int UniText::SelLength() const {
    if (!edit_) return 0;
    int s = 0, e = 0;
    edit_->getSel(s, e);
    return e - s;
}

int UniText::SelStart() const {
    if (!edit_) return 0;
    int s = 0, e = 0;
    edit_->getSel(s, e);
    return s;
}

QString UniText::SelText() const {
    if (!edit_) return {};
    int s = 0, e = 0;
    edit_->getSel(s, e);
    if (e - s == 0) return {};
    return edit_->windowText().mid(s, e - s);
}

void UniText::setSelText(const QString& text) {
    if (edit_) edit_->replaceSel(text);
}

void UniText::SetSel(int selStart, int selEnd) {
    if (edit_) edit_->setSel(selStart, selEnd);
}

QString UniText::Text() const { return edit_ ? edit_->windowText() : storedText_; }

void UniText::setText(const QString& text) {
    if (edit_) edit_->setWindowText(text);
    else storedText_ = text;
}

void UniText::Undo() {
    if (edit_) edit_->undo();
}

// --- files -------------------------------------------------------------------

namespace {

std::filesystem::path localPath(const QString& filename) {
    const QByteArray utf8 = filename.toUtf8();
    return ResolveNoCase(std::filesystem::path(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}

}  // namespace

bool UniText::LoadFile(const QString& filename, int ifNoByteOrderMark) {
    if (filename.isEmpty()) return false;
    const std::filesystem::path path = localPath(filename);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Files of 2 GiB or more are not text for a box: refused, nothing changes.
    if (st.st_size > INT_MAX) {
        ::close(fd);
        return false;
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got), got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    // A file that shrank while it was read is taken as far as it was read; a
    // failed read changes nothing.
    if (got < bytes.size()) {
        if (got == 0 && bytes.size() > 0) return false;
        bytes.resize(got);
    }
    if (bytes.isEmpty()) {
        storedText_.clear();
        if (edit_) edit_->setWindowText(QString());
        return true;
    }
    int bom = 0;
    const QString text = DecodeTextFileBytes(bytes, ifNoByteOrderMark, activeCodepage_, bom);
    bom_ = bom;
    storedText_ = text;
    if (edit_) edit_->setWindowText(text);
    return true;
}

bool UniText::SaveFile(const QString& filename, int byteOrderMark, bool overwriteExisting) {
    if (filename.isEmpty()) return false;
    if (Length() == 0) return false;
    bool known = false;
    const QByteArray bytes = EncodeTextFileBytes(Text(), byteOrderMark, activeCodepage_, known);
    // An encoding outside the table writes nothing: the file is not touched.
    if (!known) return false;
    const std::filesystem::path path = localPath(filename);
    const std::string_view data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (overwriteExisting) {
        // The old file stays whole until the new one is complete.
        if (!RewriteFileAtomic(path, data)) return false;
    } else {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        std::size_t done = 0;
        bool ok = true;
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            // The file was made by this call: an incomplete one is removed.
            std::error_code ec;
            std::filesystem::remove(path, ec);
            return false;
        }
    }
    bom_ = byteOrderMark;
    return true;
}

// --- keyboard ------------------------------------------------------------------

void UniText::sendOn(QKeyEvent* event, bool withBase) {
    if (!edit_) return;
    UniTextEditWindow* e = edit_;
    SendKeyOn(sentKey_, e->widget(), event, withBase, [&] { return e->ownEvent(event); });
}

bool UniText::TranslateAccelerator(const KeyMessage& m) {
    if (!edit_) return false;
    const int vk = KeyMessageVk(m);
    const bool isTab = vk == VK_TAB, isEnter = vk == VK_RETURN, isEsc = vk == VK_ESCAPE;
    const bool formKey = (isTab && !capture_.CaptureTab) || (isEnter && !capture_.CaptureEnter && FormTakesKey(this, vk)) ||
                         (isEsc && !capture_.CaptureEsc && FormTakesKey(this, vk));
    if (m.probe) {
        // Only asked whether the key stays here: the dropped keys of a locked box.
        if (isTab || isEnter || isEsc || (vk >= VK_PRIOR && vk <= VK_DOWN)) return false;
        return locked_;
    }
    if (!takeKeyMessage(m, edit_->widget())) return false;
    if (m.message == WM_CHAR) {
        if (formKey) return false;   // the form took the key itself
        return locked_ || !enabled_;
    }
    const bool down = m.message == WM_KEYDOWN;
    if (auto taken = TabOrMoveKey(this, capture_, m, vk, [&](bool withBase) { sendOn(m.event, withBase); }))
        return *taken;
    if (isEnter) {
        if (!capture_.CaptureEnter) return false;
        sendOn(m.event, false);
        if (down && !inDesignMode_) {
            int16_t ascii = 13;
            emit KeyPress(ascii);
            if (ascii == 13) insertAtCaret(QStringLiteral("\r\n"));
            else if (ascii != 0) insertAtCaret(QString(QChar(Int16ToUnit(ascii))));
        }
        return true;
    }
    if (isEsc) {
        if (!capture_.CaptureEsc) return false;
        sendOn(m.event, false);
        if (down) {
            int16_t ascii = 27;
            emit KeyPress(ascii);
        }
        return true;
    }
    return locked_;
}

void UniText::insertAtCaret(const QString& text) {
    if (!edit_) return;
    edit_->replaceSel(text);
}

void UniText::editKeyPress(QKeyEvent* event, bool& handled) {
    InnerKeyPress key;
    if (!BeginInnerKeyPress(*this, sentKey_, capture_, event, handled, key)) return;
    const bool downZeroed = key.downZeroed, isTab = key.isTab, isEnter = key.isEnter, isEsc = key.isEsc;
    const QString& units = key.units;
    if (units.isEmpty()) {
        if (downZeroed) handled = true;
        return;
    }
    QString kept;
    for (QChar c : units)
        if (!RaiseKeyEvent(*this, WM_CHAR, c.unicode(), key.shift)) kept += c;
    if (kept.isEmpty()) {
        handled = true;
        return;
    }
    const char16_t first = kept.at(0).unicode();
    if (isEnter || isTab || isEsc) {
        // The characters of these keys, as the edit window takes them.
        handled = true;
        if (!edit_ || !edit_->isMultiLine() || locked_) return;
        if (first == u'\r' && edit_->roomFor(2)) insertAtCaret(QStringLiteral("\r\n"));
        else if (first == u'\t' && edit_->roomFor(1)) insertAtCaret(QStringLiteral("\t"));
        return;
    }
    if (first < 32) {
        // Backspace and the control characters: the edit window's own work.
        return;
    }
    if (edit_ && !edit_->roomFor(static_cast<int>(kept.size()))) {
        handled = true;
        QApplication::beep();
        return;
    }
    if (!downZeroed && kept == units) return;
    handled = true;
    if (!locked_) insertAtCaret(kept);
}

// --- the edit window's messages --------------------------------------------------

void UniText::EditWindowProc(bool before, bool& handled, bool& result, QObject*, QEvent* event) {
    if (inDesignMode_ && !designFocus_) return;
    const auto type = event->type();
    if (before) {
        if (type == QEvent::ContextMenu) {
            if (useEvents_) {
                bool cancel = false;
                emit ContextMenu(cancel);
                handled = result = cancel;
            }
            return;
        }
        RaiseInnerWindowBefore(*this, event, handled, result, useEvents_, containerScaleMode_,
                               [this](QKeyEvent* ke, bool& taken) { editKeyPress(ke, taken); });
        return;
    }
    // The keyboard hook is active whenever the edit window has the focus, so
    // FocusIn needs nothing here.
    RaiseInnerWindowAfter(*this, event, isMouseOver_, useEvents_, inDesignMode_, containerScaleMode_);
}

}  // namespace velmora::controls
