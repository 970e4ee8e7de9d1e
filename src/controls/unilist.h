// UniList: the program's list box for UTF-16 items. An outer widget (the
// control window) draws the flat border and hosts one list window, a
// QListWidget. Setting a property that shapes the list window replaces it by
// a new, empty one.
#pragma once

#include <QCollator>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "controls/control_services.h"
#include "controls/hook_table.h"
#include "controls/keyboard_hook.h"

class QListWidget;

namespace velmora::controls {

class UniListWindow;

constexpr int LB_ERR = -1;
constexpr int LB_ERRSPACE = -2;

class UniList : public QWidget {
    Q_OBJECT
public:
    explicit UniList(QWidget* parent = nullptr);
    ~UniList() override;

    // --- container events --------------------------------------------------
    void setAmbient(const AmbientProperties& ambient) { ambient_ = ambient; }
    const AmbientProperties& ambient() const { return ambient_; }
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    PropertyBag WriteProperties() const;
    void AmbientChanged(const QString& name);

    // --- members -------------------------------------------------------------
    int AddItem(const QString& text, int beforeIndex = -1, int32_t itemData = 0, bool checked = false);
    int Appearance() const { return appearance_; }
    void setAppearance(int value);
    int32_t BackColor() const { return backColor_; }
    void setBackColor(int32_t value);
    int BorderStyle() const { return borderStyle_; }
    void setBorderStyle(int value);
    bool CaptureEnter() const { return capture_.CaptureEnter; }
    void setCaptureEnter(bool value) { capture_.CaptureEnter = value; }
    bool CaptureEsc() const { return capture_.CaptureEsc; }
    void setCaptureEsc(bool value) { capture_.CaptureEsc = value; }
    bool CaptureTab() const { return capture_.CaptureTab; }
    void setCaptureTab(bool value) { capture_.CaptureTab = value; }
    int Caret() const;
    void setCaret(int index);
    void Clear();
    int Columns() const { return columns_; }
    void setColumns(int value);
    bool DisableSelect() const { return disableSelect_; }
    void setDisableSelect(bool value);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool value);
    const FontSpec& Font() const { return font_; }
    void setFont(const FontSpec& font);
    bool FontBold() const { return font_.bold; }
    void setFontBold(bool value);
    bool FontItalic() const { return font_.italic; }
    void setFontItalic(bool value);
    QString FontName() const { return font_.name; }
    void setFontName(const QString& value);
    double FontSize() const { return font_.size; }
    void setFontSize(double value);
    bool FontStrikethru() const { return font_.strikethrough; }
    void setFontStrikethru(bool value);
    bool FontUnderline() const { return font_.underline; }
    void setFontUnderline(bool value);
    int32_t ForeColor() const { return foreColor_; }
    void setForeColor(int32_t value);
    // The dialog base units: low word horizontal, high word vertical.
    int GetTabStopTwip() const;
    // The list window (null while there is none).
    QWidget* hWnd() const;
    bool IntegralHeight() const { return integralHeight_; }
    void setIntegralHeight(bool value);
    int32_t ItemData(int index) const;
    void setItemData(int index, int32_t value);
    int itemHeight() const;
    QString List(int index) const;
    // With index ListCount the text is appended; below it the item's text is
    // replaced (its item data and selection stay); otherwise nothing.
    void setList(int index, const QString& text);
    int ListCount() const;
    int ListIndex() const;
    void setListIndex(int index);
    const QPixmap& MouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const QPixmap& icon);
    bool MouseOver() const { return isMouseOver_; }
    int MousePointer() const { return mousePointer_; }
    bool setMousePointer(int value);
    int MultiSelect() const { return multiSelect_; }
    void setMultiSelect(int value);
    int NewIndex() const { return newIndex_; }
    bool RemoveItem(int index);
    bool RightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool value);
    int ScrollBars() const { return scrollBars_; }
    void setScrollBars(int value);
    int ScrollBarVisibility() const { return scrollBarVisibility_; }
    void setScrollBarVisibility(int value);
    int ScrollHorizontal() const;
    void setScrollHorizontal(int value);
    int ScrollVertical() const;
    void setScrollVertical(int value);
    int ScrollWidth() const;
    void setScrollWidth(int value);
    int SelAnchor() const;
    void setSelAnchor(int index);
    int SelCount() const;
    bool Selected(int index) const;
    void setSelected(int index, bool value);
    // False (nothing done) when the byte count leaves 32 bits.
    bool SetStorage(int items, int kilobytes);
    // Tab stops in quarters of the average character width; an empty list
    // gives the default stops.
    bool SetTabStops(const std::vector<int>& tabStops);
    bool Sort() const { return sort_; }
    void setSort(bool value);
    int SortLocale() const;
    void setSortLocale(int languageId);
    void Storage();
    int StorageItems() const { return storageItems_; }
    void setStorageItems(int value);
    float StorageMB() const { return storageMB_; }
    void setStorageMB(float value);
    int Style() const { return style_; }
    void setStyle(int value) { style_ = value; }
    QString Text() const;
    void setText(const QString& text);
    int TopIndex() const;
    void setTopIndex(int index);
    bool UseEvents() const { return useEvents_; }
    void setUseEvents(bool value) { useEvents_ = value; }
    bool UseTabStops() const { return useTabStops_; }
    void setUseTabStops(bool value);
    void m_Font_FontChanged(const QString& propertyName);

    // The name list's typed selection: every character typed into the list
    // (Backspace included) goes to KeyPress instead of being dropped.
    bool PassCharacters() const { return passCharacters_; }
    void setPassCharacters(bool value) { passCharacters_ = value; }

    bool TranslateAccelerator(const KeyMessage& message);

    // The state behind the members.
    int32_t BackRgb() const { return static_cast<int32_t>(backRgb_); }
    int32_t ForeRgb() const { return static_cast<int32_t>(foreRgb_); }
    QRect ClientRect() const { return clientRect_; }
    int ColumnWidth() const { return columnWidth_; }
    int HorizontalExtent() const { return horizontalExtent_; }
    const std::vector<int>& TabStops() const { return tabStops_; }
    int ContainerScaleMode() const { return containerScaleMode_; }

signals:
    void Click(int& Button);
    void DblClick(int& Button);
    void FontChanged();
    void ItemCheck(int& Index);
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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class UniListWindow;
    void commonTail();
    void CreateListWindow();
    void destroyListWindow();
    void resizeHandling();
    void applyColors();
    void applyCursor();
    void applyFont();
    void ControlWindowProc(bool before, bool& handled, bool& result, QObject* window, QEvent* event);
    void ListWindowProc(bool before, bool& handled, bool& result, QObject* window, QEvent* event);
    void listKeyPress(QKeyEvent* event, bool& handled);
    void sendOn(QKeyEvent* event, bool withBase);
    bool RaiseKeyEvent(int message, int wParam, int shift);
    bool formTakesKey(int vk) const;
    QPointF toFormUnits(QPointF px) const;
    int sortedPosition(const QString& text) const;
    bool validIndex(int index) const;

    int appearance_ = 0;
    int32_t backColor_ = SystemColor(COLOR_WINDOW);
    int borderStyle_ = 2;
    KeyCaptureFlags capture_{false, false, false};
    int columns_ = 0;
    bool disableSelect_ = false;
    bool enabled_ = true;
    int32_t foreColor_ = SystemColor(COLOR_WINDOWTEXT);
    bool integralHeight_ = true;
    int multiSelect_ = 0;
    int newIndex_ = 0;
    bool rightToLeft_ = false;
    int scrollBars_ = 2;
    int scrollBarVisibility_ = 0;
    int scrollWidth_ = 0;
    bool sort_ = false;
    int storageItems_ = 500;
    float storageMB_ = 1.0f;
    int style_ = 0;
    bool useEvents_ = true;
    bool useTabStops_ = true;
    FontSpec font_;
    QPixmap mouseIcon_;
    int mousePointer_ = 0;
    uint32_t backRgb_ = 0, foreRgb_ = 0;
    QRect clientRect_{0, 0, 0, 0};
    bool isMouseOver_ = false;
    bool designFocus_ = false;
    bool inResize_ = false;
    bool inDesignMode_ = false;
    int containerScaleMode_ = kScaleTwips;
    AmbientProperties ambient_;
    bool passCharacters_ = false;

    // What the list window keeps of its own.
    int columnWidth_ = 0;
    int horizontalExtent_ = 0;
    int anchor_ = 0;
    int localeId_ = 0x0409;
    std::vector<int> tabStops_;
    QCollator collator_;

    UniListWindow* list_ = nullptr;
    HookTable hooks_{QStringLiteral("UniList")};
    KeyboardHook keyboardHook_;
    bool ownSubclassed_ = false;
    bool sendingOn_ = false;
    bool sentOnWithBase_ = false;
};

}  // namespace velmora::controls
