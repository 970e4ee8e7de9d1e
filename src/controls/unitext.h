// UniText: the program's text box for UTF-16 text. An outer widget (the
// control window) draws the flat border and hosts one edit window: a
// QLineEdit for a single-line box, a QPlainTextEdit for a multi-line one.
// The edit window is re-created when a property that shapes it changes; the
// text, the selection and the scroll positions are carried over, the undo
// history and the modified flag are not.
//
// Text crosses the control's boundary with CR LF line breaks, and every
// character position counts a line break as two units.
#pragma once

#include <QCursor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "controls/control_members.h"
#include "controls/control_services.h"
#include "controls/hook_table.h"
#include "controls/keyboard_hook.h"

class QScrollBar;

namespace velmora::controls {

class UniTextEditWindow;

class UniText : public QWidget, public BoxControlMembers, public FontMembers<double> {
    Q_OBJECT
public:
    // Shared members: Font and FontBold .. FontUnderline (FontMembers),
    // the colours, captures, mouse pointer, events and ambient values
    // (BoxControlMembers).
    using FontMembers<double>::setFont;

    explicit UniText(QWidget* parent = nullptr);
    ~UniText() override;

    // --- container events --------------------------------------------------
    // A control new on a form.
    void InitProperties();
    // A control read from its stored property set (missing entries take
    // their read defaults).
    void ReadProperties(const PropertyBag& bag);
    // The stored property set: every property, always, in its order.
    PropertyBag WriteProperties() const;

    // --- members -------------------------------------------------------------
    int Alignment() const { return alignment_; }
    void setAlignment(int value);
    int Appearance() const { return appearance_; }
    void setAppearance(int value);
    int BOM() const { return bom_; }
    void setBOM(int value) { bom_ = value; }
    int BorderStyle() const { return borderStyle_; }
    void setBorderStyle(int value);
    bool CanUndo() const;
    void ClearUndo();
    bool Enabled() const { return enabled_; }
    void setEnabled(bool value);
    int FileCodepage() const { return fileCodepage_; }
    void setFileCodepage(int value);
    int ActiveCodepage() const { return activeCodepage_; }
    int FirstVisibleLine() const;
    // Line 1..count from the top, 0 the caret's line, -n the n-th line
    // counted back from the one before the last; at most maxLength units.
    QString GetLine(int line = 0, int maxLength = 1024) const;
    void GetSel(int& selStart, int& selEnd) const;
    bool HideSelection() const { return hideSelection_; }
    void setHideSelection(bool value);
    // The edit window (null while there is none).
    QWidget* hWnd() const;
    int LastVisibleLine() const;
    int Length() const;
    int Line(int selection = 0) const;
    // Pixel height of one line as the visible lines give it; 0 for one line.
    int LineHeight() const;
    int Lines() const;
    bool LoadFile(const QString& filename, int ifNoByteOrderMark = 1);
    bool Locked() const { return locked_; }
    void setLocked(bool value);
    int MaxLength();
    void setMaxLength(int value);
    bool Modified() const;
    void setModified(bool value);
    bool MultiLine() const { return multiLine_; }
    void setMultiLine(bool value);
    QString PasswordChar() const { return passwordChar_; }
    void setPasswordChar(const QString& value);
    bool RightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool value);
    bool SaveFile(const QString& filename, int byteOrderMark = 1, bool overwriteExisting = true);
    int ScrollBars() const { return scrollBars_; }
    void setScrollBars(int value);
    int ScrollHorizontal() const;
    void setScrollHorizontal(int value);
    void ScrollToCaret();
    int ScrollVertical() const;
    void setScrollVertical(int value);
    int SelLength() const;
    int SelStart() const;
    QString SelText() const;
    void setSelText(const QString& text);
    void SetSel(int selStart, int selEnd);
    QString Text() const;
    void setText(const QString& text);
    void Undo();
    void m_Font_FontChanged(const QString& propertyName);

    // The key handler that the keyboard hook calls with every key message.
    bool TranslateAccelerator(const KeyMessage& message);

    // For tests and the forms: the state behind the members.
    bool InDesignMode() const { return inDesignMode_; }

signals:
    void Change();
    void Click(int& Button);
    void ContextMenu(bool& Cancel);
    void DblClick(int& Button);
    void FontChanged();
    void KeyDown(int16_t& KeyCode, int Shift);
    void KeyPress(int16_t& KeyAscii);
    void KeyUp(int16_t& KeyCode, int Shift);
    void MouseDown(int& Button, int Shift, float& X, float& Y);
    void MouseEnter();
    void MouseLeave();
    void MouseMove(int& Button, int Shift, float& X, float& Y);
    void MouseUp(int& Button, int Shift, float& X, float& Y);
    void MouseWheel(int Wheel, int Shift);
    void Scroll(int Direction);
    void Update();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class UniTextEditWindow;
    void commonTail();
    void CreateEditWindow();
    void destroyEditWindow();
    void resizeHandling();
    void placeEditWindow();
    void applyColors() override;
    void fontMemberChanged(const QString& propertyName) override;
    void EditWindowProc(bool before, bool& handled, bool& result, QObject* window, QEvent* event);
    void editKeyPress(QKeyEvent* event, bool& handled);
    void sendOn(QKeyEvent* event, bool withBase);
    void insertAtCaret(const QString& text);
    void textChangedByEdit();
    void scrollBarAction(int direction);

    // Fields of the control.
    int alignment_ = 0;
    bool enabled_ = true;
    int fileCodepage_ = 0;
    int activeCodepage_ = 1252;
    int bom_ = 0;
    bool hideSelection_ = true;
    bool locked_ = false;
    int maxLength_ = 0;
    bool multiLine_ = false;
    QString passwordChar_;
    bool rightToLeft_ = false;
    int scrollBars_ = 0;
    QString storedText_;

    UniTextEditWindow* edit_ = nullptr;
    QPointer<QWidget> editWidget_;
    bool propertiesLoaded_ = false;
};

}  // namespace velmora::controls
