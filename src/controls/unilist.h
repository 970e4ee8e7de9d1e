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

#include "controls/control_members.h"
#include "controls/control_services.h"
#include "controls/hook_table.h"
#include "controls/keyboard_hook.h"

class QListWidget;

namespace velmora::controls {

class UniListWindow;

constexpr int LB_ERR = -1;
constexpr int LB_ERRSPACE = -2;

class UniList : public QWidget, public BoxControlMembers, public FontMembers<double> {
    Q_OBJECT
public:
    // Shared members: Font and FontBold .. FontUnderline (FontMembers),
    // the colours, captures, mouse pointer, events and ambient values
    // (BoxControlMembers).
    using FontMembers<double>::setFont;

    explicit UniList(QWidget* parent = nullptr);
    ~UniList() override;

    // --- container events --------------------------------------------------
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    PropertyBag WriteProperties() const;

    // --- members -------------------------------------------------------------
    int AddItem(const QString& text, int beforeIndex = -1, int32_t itemData = 0, bool checked = false);
    int Appearance() const { return appearance_; }
    void setAppearance(int value);
    int BorderStyle() const { return borderStyle_; }
    void setBorderStyle(int value);
    int Caret() const;
    void setCaret(int index);
    void Clear();
    int Columns() const { return columns_; }
    void setColumns(int value);
    bool DisableSelect() const { return disableSelect_; }
    void setDisableSelect(bool value);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool value);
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
    bool UseTabStops() const { return useTabStops_; }
    void setUseTabStops(bool value);
    void m_Font_FontChanged(const QString& propertyName);

    // The name list's typed selection: every character typed into the list
    // (Backspace included) goes to KeyPress instead of being dropped.
    bool PassCharacters() const { return passCharacters_; }
    void setPassCharacters(bool value) { passCharacters_ = value; }

    bool TranslateAccelerator(const KeyMessage& message);

    // The state behind the members.
    int ColumnWidth() const { return columnWidth_; }
    int HorizontalExtent() const { return horizontalExtent_; }
    const std::vector<int>& TabStops() const { return tabStops_; }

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
    void applyColors() override;
    void fontMemberChanged(const QString& propertyName) override { m_Font_FontChanged(propertyName); }
    void sendOn(QKeyEvent* event, bool withBase);
    void applyFont();
    void ListWindowProc(bool before, bool& handled, bool& result, QObject* window, QEvent* event);
    void listKeyPress(QKeyEvent* event, bool& handled);
    int sortedPosition(const QString& text) const;
    bool validIndex(int index) const;

    int columns_ = 0;
    bool disableSelect_ = false;
    bool enabled_ = true;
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
    bool useTabStops_ = true;
    bool inResize_ = false;
    bool passCharacters_ = false;

    // What the list window keeps of its own.
    int columnWidth_ = 0;
    int horizontalExtent_ = 0;
    int anchor_ = 0;
    int localeId_ = 0x0409;
    std::vector<int> tabStops_;
    QCollator collator_;

    UniListWindow* list_ = nullptr;
};

}  // namespace velmora::controls
