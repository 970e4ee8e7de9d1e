// The edit window of the text box, in its two shapes: a single-line
// QLineEdit and a multi-line QPlainTextEdit, behind one interface that
// speaks in the control's positions (a line break counts two units).
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>

#include <cstdint>
#include <functional>

#include "controls/hook_table.h"
#include "controls/keyboard_hook.h"

namespace velmora::controls {

class UniTextEditWindow {
public:
    virtual ~UniTextEditWindow() = default;

    virtual QWidget* widget() = 0;
    // The edit window's own handling of an event, past every hook.
    virtual bool ownEvent(QEvent* event) = 0;
    virtual bool isMultiLine() const = 0;

    virtual QString windowText() const = 0;
    // Replaces the text: undo history and modified flag go, caret to 0.
    virtual void setWindowText(const QString& text) = 0;
    virtual int length() const = 0;
    virtual void getSel(int& start, int& end) const = 0;
    virtual void setSel(int start, int end) = 0;
    // Replaces the selection (or inserts at the caret); can be undone.
    virtual void replaceSel(const QString& text) = 0;
    virtual bool canUndo() const = 0;
    virtual void undo() = 0;
    virtual void clearUndo() = 0;
    virtual bool modified() const = 0;
    virtual void setModified(bool value) = 0;
    virtual int lineCount() const = 0;
    // The line of a position; -1: of the caret, or of the selection start.
    virtual int lineFromChar(int pos) const = 0;
    virtual QString lineText(int line) const = 0;
    virtual int firstVisibleLine() const = 0;
    // The line of the character nearest the far corner of the text area.
    virtual int lastVisibleLine() const = 0;
    virtual int textAreaHeight() const = 0;
    virtual QScrollBar* scrollBar(Qt::Orientation orientation) const = 0;
    virtual void scrollToCaret() = 0;
    virtual void setReadOnlyState(bool readOnly) = 0;
    virtual void setPasswordCharacter(QChar c) = 0;
    virtual void setFramed(bool framed) = 0;

    // The typing limit in units as the edit window keeps it (0x7FFFFFFE or
    // 0xFFFFFFFF: its own maximum).
    uint32_t limit = 0x7FFFFFFE;
    virtual void setLimit(uint32_t value) = 0;
    // Whether typing `units` more units (replacing the selection) stays
    // within the limit.
    bool roomFor(int units) const {
        int s = 0, e = 0;
        getSel(s, e);
        const long long after = static_cast<long long>(length()) - (e - s) + units;
        return limit >= 0x7FFFFFFEu || after <= static_cast<long long>(limit);
    }

    KeyboardHook* keyboardHook = nullptr;
    // Called when the text changes, from the user or from a member.
    std::function<void()> onTextChanged;
};

// The password character the line edit shows.
class PasswordCharStyle : public QProxyStyle {
public:
    QChar character = QChar(u'*');
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return character.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

class UniLineEditWindow : public HookedWidget<QLineEdit>, public UniTextEditWindow {
public:
    explicit UniLineEditWindow(QWidget* parent);
    ~UniLineEditWindow() override;

    QWidget* widget() override { return this; }
    bool ownEvent(QEvent* event) override { return QLineEdit::event(event); }
    bool isMultiLine() const override { return false; }
    QString windowText() const override { return text(); }
    void setWindowText(const QString& text) override;
    int length() const override { return static_cast<int>(text().size()); }
    void getSel(int& start, int& end) const override;
    void setSel(int start, int end) override;
    void replaceSel(const QString& text) override;
    bool canUndo() const override { return isUndoAvailable(); }
    void undo() override { QLineEdit::undo(); }
    void clearUndo() override;
    bool modified() const override { return isModified(); }
    void setModified(bool value) override { QLineEdit::setModified(value); }
    int lineCount() const override { return 1; }
    int lineFromChar(int) const override { return 0; }
    QString lineText(int line) const override { return line == 0 ? text() : QString(); }
    int firstVisibleLine() const override { return 0; }
    int lastVisibleLine() const override { return 0; }
    int textAreaHeight() const override { return height(); }
    QScrollBar* scrollBar(Qt::Orientation) const override { return nullptr; }
    void scrollToCaret() override {}
    void setReadOnlyState(bool readOnly) override { setReadOnly(readOnly); }
    void setPasswordCharacter(QChar c) override;
    void setFramed(bool framed) override { setFrame(framed); }
    void setLimit(uint32_t value) override;

protected:
    bool event(QEvent* event) override;

private:
    void followLimit();
    PasswordCharStyle* passwordStyle_ = nullptr;
};

class UniPlainEditWindow : public HookedWidget<QPlainTextEdit>, public UniTextEditWindow {
public:
    explicit UniPlainEditWindow(QWidget* parent);

    QWidget* widget() override { return this; }
    bool ownEvent(QEvent* event) override { return QPlainTextEdit::event(event); }
    bool isMultiLine() const override { return true; }
    QString windowText() const override;
    void setWindowText(const QString& text) override;
    int length() const override;
    void getSel(int& start, int& end) const override;
    void setSel(int start, int end) override;
    void replaceSel(const QString& text) override;
    bool canUndo() const override;
    void undo() override { QPlainTextEdit::undo(); }
    void clearUndo() override;
    bool modified() const override;
    void setModified(bool value) override;
    int lineCount() const override;
    int lineFromChar(int pos) const override;
    QString lineText(int line) const override;
    int firstVisibleLine() const override;
    int lastVisibleLine() const override;
    int textAreaHeight() const override { return viewport()->height(); }
    QScrollBar* scrollBar(Qt::Orientation orientation) const override;
    void scrollToCaret() override { ensureCursorVisible(); }
    void setReadOnlyState(bool readOnly) override { setReadOnly(readOnly); }
    void setPasswordCharacter(QChar) override {}
    void setFramed(bool framed) override { setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame); }
    void setLimit(uint32_t value) override { limit = value; }

    // Conversions between the control's positions and the document's.
    int toWindowPos(int docPos) const;
    int toDocPos(int windowPos) const;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    struct LineSpan {
        int docStart;
        int docLength;
    };
    std::vector<LineSpan> lines() const;
};

// Text in the edit windows' own form and back: CR LF is one paragraph break
// in the multi-line window.
QString ToDocumentText(const QString& text);

}  // namespace velmora::controls
