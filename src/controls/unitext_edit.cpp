#include "controls/unitext_edit.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>

namespace velmora::controls {

// A lone LF passes through unchanged; the document makes a paragraph of it too, so windowText
// later returns it as CR LF.
QString ToDocumentText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

// --- single line ---------------------------------------------------------

UniLineEditWindow::UniLineEditWindow(QWidget* parent) : HookedWidget<QLineEdit>(parent) {
    // The line edit's default maximum of 32767 would cut longer texts.
    setMaxLength(INT_MAX);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // The maximum is brought in line with the new text before the listener runs.
        followLimit();
        if (onTextChanged) onTextChanged();
    });
}

UniLineEditWindow::~UniLineEditWindow() {
    if (passwordStyle_) {
        // A widget does not own the style set on it, so the style is detached first and then
        // deleted here; the other order would leave the widget pointing at a dead style.
        setStyle(nullptr);
        delete passwordStyle_;
    }
}

bool UniLineEditWindow::event(QEvent* e) {
    if (keyboardHook && keyboardHook->Filter(e)) return true;
    return HookedWidget<QLineEdit>::event(e);
}

void UniLineEditWindow::setWindowText(const QString& t) {
    // The limit holds for typing only: a text set whole is never cut.
    setMaxLength(INT_MAX);
    setText(t);
    setCursorPosition(0);
    // When the new text equals the old one, textChanged is not emitted, so the limit lifted above
    // has to be put back by this call.
    followLimit();
}

void UniLineEditWindow::getSel(int& start, int& end) const {
    if (hasSelectedText()) {
        start = selectionStart();
        end = start + static_cast<int>(selectedText().size());
    } else {
        start = end = cursorPosition();
    }
}

void UniLineEditWindow::setSel(int start, int end) {
    const int n = length();
    // As the edit window takes it: -1 as the start removes the selection,
    // -1 as the end means the end of the text.
    if (start < 0) {
        deselect();
        return;
    }
    if (end < 0 || end > n) end = n;
    if (start > n) start = n;
    if (start == end) {
        setCursorPosition(start);
    } else {
        setSelection(start, end - start);
        // A reversed pair is selected again from its lower end, which leaves the caret at the
        // higher one: 5 and 2 become setSelection(2, 3) with the caret at 5.
        if (start > end) setSelection(end, start - end);
    }
}

void UniLineEditWindow::replaceSel(const QString& t) { insert(t); }

void UniLineEditWindow::clearUndo() {
    // Setting the text is the only way a line edit forgets its history;
    // everything else that shows is put back.
    int s = 0, e = 0;
    getSel(s, e);
    const int caret = cursorPosition();
    const bool mod = isModified();
    // The text stays the same, so onTextChanged must not fire. followLimit does not run either
    // while signals are blocked, which is why the old maximum is restored by hand.
    const bool blocked = blockSignals(true);
    const int max = maxLength();
    setMaxLength(INT_MAX);
    setText(text());
    setMaxLength(max);
    blockSignals(blocked);
    if (s != e) {
        // A negative length selects backwards and keeps the caret at the front: for 2..5 with the
        // caret at 2 this is setSelection(5, -3).
        if (caret == s) setSelection(e, s - e);
        else setSelection(s, e - s);
    } else {
        setCursorPosition(caret);
    }
    QLineEdit::setModified(mod);
}

void UniLineEditWindow::setPasswordCharacter(QChar c) {
    // The style is created on the first call; later calls just change its character and repaint.
    if (!passwordStyle_) {
        passwordStyle_ = new PasswordCharStyle;
        setStyle(passwordStyle_);
    }
    passwordStyle_->character = c;
    setEchoMode(QLineEdit::Password);
    update();
}

void UniLineEditWindow::setLimit(uint32_t value) {
    limit = value;
    followLimit();
}

void UniLineEditWindow::followLimit() {
    // Typing stops at the limit; a longer text already there stays whole.
    if (limit >= 0x7FFFFFFEu) {
        if (maxLength() != INT_MAX) setMaxLength(INT_MAX);
        return;
    }
    // With a limit of 10 and a text of 25 units the maximum is 25, so nothing can be added.
    // Deleting down to 20 lowers it to 20, and below 10 it rests at 10.
    const int want = std::max(static_cast<int>(limit), static_cast<int>(text().size()));
    if (maxLength() != want) setMaxLength(want);
}

// --- multi line ------------------------------------------------------------

UniPlainEditWindow::UniPlainEditWindow(QWidget* parent) : HookedWidget<QPlainTextEdit>(parent) {
    setTabChangesFocus(true);
    limit = 0xFFFFFFFFu;
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (onTextChanged) onTextChanged();
    });
}

bool UniPlainEditWindow::event(QEvent* e) {
    if (keyboardHook && keyboardHook->Filter(e)) return true;
    return HookedWidget<QPlainTextEdit>::event(e);
}

bool UniPlainEditWindow::viewportEvent(QEvent* e) {
    // The mouse reaches the text area: its events are the edit window's.
    return DeliverHooked(this, e, [&] { return QPlainTextEdit::viewportEvent(e); });
}

void UniPlainEditWindow::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText() || limit >= 0x7FFFFFFEu) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Pasting stops at the limit, as typing does.
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    int s = 0, e = 0;
    getSel(s, e);
    // The selection is about to be replaced, so its units count as free: limit 10, length 8 and
    // one unit selected leave room for 3.
    const long long room = static_cast<long long>(limit) - (length() - (e - s));
    if (room <= 0) return;
    QString cut;
    long long used = 0;
    for (QChar c : text) {
        const int w = (c == u'\n') ? 2 : 1;
        // A break needs both its units or is left out whole. With room for 3, "a", break, "b" is
        // cut after the break (1 + 2).
        if (used + w > room) break;
        cut += c;
        used += w;
    }
    textCursor().insertText(cut);
}

QString UniPlainEditWindow::windowText() const {
    // The raw text keeps no-break spaces, which toPlainText would turn into ordinary ones.
    QString raw = document()->toRawText();
    QString out;
    out.reserve(raw.size() + 16);
    for (QChar c : raw) {
        if (c == QChar::ParagraphSeparator || c == u'\n') out += QStringLiteral("\r\n");
        else out += c;
    }
    return out;
}

void UniPlainEditWindow::setWindowText(const QString& t) {
    setPlainText(ToDocumentText(t));
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::Start);
    setTextCursor(c);
    document()->setModified(false);
}

int UniPlainEditWindow::length() const {
    const QTextDocument* d = document();
    // characterCount includes the final paragraph separator, hence the -1; each block after the
    // first adds the second unit of its break. "ab", break, "cd" gives 6 - 1 + 1 = 6.
    return d->characterCount() - 1 + (d->blockCount() - 1);
}

int UniPlainEditWindow::toWindowPos(int docPos) const {
    QTextBlock b = document()->findBlock(docPos);
    // The block number equals the breaks before the position, each worth one extra unit: in "ab",
    // break, "cd" the "c" is at 3 in the document and at 4 in the window.
    return docPos + (b.isValid() ? b.blockNumber() : document()->blockCount() - 1);
}

// Inverse of toWindowPos. In "ab", break, "cd" window position 4 gives 3, and 3, inside the break,
// falls back to 2, the end of the first line. Values outside the text are clamped to its ends.
int UniPlainEditWindow::toDocPos(int windowPos) const {
    if (windowPos <= 0) return 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const int start = b.position() + b.blockNumber();   // in window units
        const int len = b.length() - 1;                     // without the break
        if (windowPos <= start + len) return b.position() + (windowPos - start);
        if (windowPos == start + len + 1) return b.position() + len;   // between CR and LF
    }
    return document()->characterCount() - 1;
}

void UniPlainEditWindow::getSel(int& start, int& end) const {
    const QTextCursor c = textCursor();
    start = toWindowPos(c.selectionStart());
    end = toWindowPos(c.selectionEnd());
}

void UniPlainEditWindow::setSel(int start, int end) {
    QTextCursor c = textCursor();
    if (start < 0) {
        c.clearSelection();
        setTextCursor(c);
        return;
    }
    const int n = length();
    if (end < 0 || end > n) end = n;
    if (start > n) start = n;
    // The anchor goes to start and the caret to end, so a reversed pair leaves the caret at the
    // front of the selection.
    c.setPosition(toDocPos(start));
    c.setPosition(toDocPos(end), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void UniPlainEditWindow::replaceSel(const QString& t) { textCursor().insertText(ToDocumentText(t)); }

bool UniPlainEditWindow::canUndo() const { return document()->isUndoAvailable(); }

void UniPlainEditWindow::clearUndo() { document()->clearUndoRedoStacks(); }

bool UniPlainEditWindow::modified() const { return document()->isModified(); }

void UniPlainEditWindow::setModified(bool value) { document()->setModified(value); }

std::vector<UniPlainEditWindow::LineSpan> UniPlainEditWindow::lines() const {
    std::vector<LineSpan> out;
    const bool wraps = lineWrapMode() != QPlainTextEdit::NoWrap;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        // With wrapping on, a paragraph gives one span per laid-out line: one at 10 wrapped after
        // 6 of its 10 units gives {10, 6} and {16, 4}. A paragraph with no layout yet counts as
        // one line.
        if (wraps && layout && layout->lineCount() > 1) {
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine l = layout->lineAt(i);
                out.push_back({b.position() + l.textStart(), l.textLength()});
            }
        } else {
            out.push_back({b.position(), b.length() - 1});
        }
    }
    return out;
}

int UniPlainEditWindow::lineCount() const { return static_cast<int>(lines().size()); }

int UniPlainEditWindow::lineFromChar(int pos) const {
    const int doc = pos < 0 ? textCursor().selectionStart() : toDocPos(pos);
    const auto all = lines();
    int index = 0;
    // Spans are in ascending order, so the last one starting at or before the position wins; a
    // position at a wrap point belongs to the lower line.
    for (std::size_t i = 0; i < all.size() && all[i].docStart <= doc; ++i) index = static_cast<int>(i);
    return index;
}

QString UniPlainEditWindow::lineText(int line) const {
    const auto all = lines();
    if (line < 0 || line >= static_cast<int>(all.size())) return {};
    const QString raw = document()->toRawText();
    // The raw text has one unit per document position, so a span indexes it directly.
    return raw.mid(all[static_cast<std::size_t>(line)].docStart, all[static_cast<std::size_t>(line)].docLength);
}

int UniPlainEditWindow::firstVisibleLine() const {
    const QTextCursor c = cursorForPosition(QPoint(0, 0));
    // lineFromChar expects window positions, so the document position is converted first.
    return lineFromChar(toWindowPos(c.position()));
}

int UniPlainEditWindow::lastVisibleLine() const {
    const QRect r = viewport()->rect();
    const QTextCursor c = cursorForPosition(QPoint(r.width() - 1, r.height() - 1));
    return lineFromChar(toWindowPos(c.position()));
}

QScrollBar* UniPlainEditWindow::scrollBar(Qt::Orientation orientation) const {
    return orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
}

}  // namespace velmora::controls
