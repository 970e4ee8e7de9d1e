#include "controls/unilist.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextOption>

#include <algorithm>

#include "controls/control_events.h"
#include "controls/control_paint.h"
#include "controls/unitext_common.h"

namespace velmora::controls {

namespace {

constexpr int kItemDataRole = Qt::UserRole + 1;

// Paints an item as the list box does: one line in the list's font, tab
// characters expanded to the tab stops when they are in use.
class UniListDelegate : public QStyledItemDelegate {
public:
    UniListDelegate(QObject* parent, const UniList* owner) : QStyledItemDelegate(parent), owner_(owner) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(option.fontMetrics.height());
        // The horizontal extent is the width the list scrolls across.
        s.setWidth(std::max(s.width(), owner_->HorizontalExtent()));
        return s;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, selected ? ToQColor(GetSysColor(COLOR_HIGHLIGHT))
                                                : option.palette.color(QPalette::Base));
        painter->setPen(selected ? ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT)) : option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        QTextOption to(Qt::AlignLeft | Qt::AlignVCenter);
        to.setWrapMode(QTextOption::NoWrap);
        const int quarter = std::max(1, option.fontMetrics.averageCharWidth());
        if (owner_->UseTabStops()) {
            QList<qreal> stops;
            const auto& t = owner_->TabStops();
            if (t.size() == 1) {
                to.setTabStopDistance(t[0] * quarter / 4.0);
            } else if (t.empty()) {
                to.setTabStopDistance(32 * quarter / 4.0);
            } else {
                for (int v : t) stops.append(v * quarter / 4.0);
                to.setTabArray(stops);
            }
        }
        QString text = index.data(Qt::DisplayRole).toString();
        if (!owner_->UseTabStops()) text.replace(u'\t', u' ');
        painter->drawText(QRectF(option.rect).adjusted(2, 0, 0, 0), text, to);
        if (option.state & QStyle::State_HasFocus) {
            QPen pen(ToQColor(GetSysColor(COLOR_WINDOWTEXT)));
            pen.setStyle(Qt::DotLine);
            painter->setPen(pen);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    const UniList* owner_;
};

}  // namespace

// The list window: its key events pass the keyboard hook first, and the
// events of its item area count as its own.
class UniListWindow : public HookedWidget<QListWidget> {
public:
    explicit UniListWindow(QWidget* parent) : HookedWidget<QListWidget>(parent) {}
    KeyboardHook* keyboardHook = nullptr;
    bool ownEvent(QEvent* e) { return QListWidget::event(e); }

protected:
    bool event(QEvent* e) override {
        if (keyboardHook && keyboardHook->Filter(e)) return true;
        return HookedWidget<QListWidget>::event(e);
    }
    bool viewportEvent(QEvent* e) override {
        return DeliverHooked(this, e, [&] { return QListWidget::viewportEvent(e); });
    }
};

UniList::UniList(QWidget* parent)
    : QWidget(parent), BoxControlMembers(this, QStringLiteral("UniList"), KeyCaptureFlags{false, false, false}) {
    setFocusPolicy(Qt::StrongFocus);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

UniList::~UniList() {
    keyboardHook_.ClearKeyboardHook();
    if (list_) destroyListWindow();
    hooks_.EndAllSubclasses();
}

// --- properties --------------------------------------------------------------

void UniList::InitProperties() {
    takeAmbient();
    appearance_ = 0;
    backRgb_ = ResolveColor(backColor_);
    borderStyle_ = 2;
    enabled_ = true;
    QWidget::setEnabled(true);
    font_ = ambient_.Font;
    foreColor_ = SystemColor(COLOR_WINDOWTEXT);
    foreRgb_ = ResolveColor(foreColor_);
    integralHeight_ = useEvents_ = useTabStops_ = true;
    scrollBars_ = 2;
    storageItems_ = 500;
    storageMB_ = 1.0f;
    capture_ = KeyCaptureFlags{false, false, false};
    columns_ = 0;
    disableSelect_ = false;
    multiSelect_ = 0;
    newIndex_ = 0;
    rightToLeft_ = false;
    scrollBarVisibility_ = 0;
    scrollWidth_ = 0;
    sort_ = false;
    style_ = 0;
    commonTail();
}

void UniList::ReadProperties(const PropertyBag& bag) {
    takeAmbient();
    backColor_ = ReadInt32(bag, "BackColor", SystemColor(COLOR_WINDOW));
    backRgb_ = ResolveColor(backColor_);
    borderStyle_ = ReadInt32(bag, "BorderStyle", 2);
    capture_.CaptureEnter = ReadBool(bag, "CaptureEnter", true);
    capture_.CaptureEsc = ReadBool(bag, "CaptureEsc", false);
    capture_.CaptureTab = ReadBool(bag, "CaptureTab", false);
    columns_ = static_cast<uint8_t>(ReadInt32(bag, "Columns", 0));
    disableSelect_ = ReadBool(bag, "DisableSelect", false);
    enabled_ = ReadBool(bag, "Enabled", true);
    QWidget::setEnabled(enabled_);
    font_ = FontFromVariant(bag.ReadProperty("Font"), ambient_.Font);
    foreColor_ = ReadInt32(bag, "ForeColor", SystemColor(COLOR_WINDOWTEXT));
    foreRgb_ = ResolveColor(foreColor_);
    integralHeight_ = ReadBool(bag, "IntegralHeight", true);
    mouseIcon_ = bag.ReadProperty("MouseIcon").value<QPixmap>();
    mousePointer_ = static_cast<int16_t>(ReadInt32(bag, "MousePointer", 0));
    multiSelect_ = ReadInt32(bag, "MultiSelect", 0);
    rightToLeft_ = ReadBool(bag, "RightToLeft", false);
    scrollBars_ = ReadInt32(bag, "ScrollBars", 0);
    scrollBarVisibility_ = ReadInt32(bag, "ScrollBarVisibility", 0);
    scrollWidth_ = ReadInt32(bag, "ScrollWidth", 0);
    sort_ = ReadBool(bag, "Sort", false);
    storageItems_ = ReadInt32(bag, "StorageItems", 500);
    storageMB_ = bag.ReadProperty("StorageMB", 1.0).toFloat();
    style_ = ReadInt32(bag, "Style", 0);
    useEvents_ = ReadBool(bag, "UseEvents", true);
    useTabStops_ = ReadBool(bag, "UseTabStops", true);
    commonTail();
}

PropertyBag UniList::WriteProperties() const {
    PropertyBag bag;
    bag.WriteProperty("BackColor", backColor_);
    bag.WriteProperty("BorderStyle", borderStyle_);
    bag.WriteProperty("CaptureEnter", capture_.CaptureEnter);
    bag.WriteProperty("CaptureEsc", capture_.CaptureEsc);
    bag.WriteProperty("CaptureTab", capture_.CaptureTab);
    bag.WriteProperty("Columns", columns_);
    bag.WriteProperty("DisableSelect", disableSelect_);
    bag.WriteProperty("Enabled", enabled_);
    bag.WriteProperty("Font", FontToVariant(font_));
    bag.WriteProperty("ForeColor", foreColor_);
    bag.WriteProperty("IntegralHeight", integralHeight_);
    bag.WriteProperty("MouseIcon", mouseIcon_);
    bag.WriteProperty("MousePointer", static_cast<int>(static_cast<int16_t>(mousePointer_)));
    bag.WriteProperty("MultiSelect", multiSelect_);
    bag.WriteProperty("RightToLeft", rightToLeft_);
    bag.WriteProperty("ScrollBars", scrollBars_);
    bag.WriteProperty("ScrollBarVisibility", scrollBarVisibility_);
    bag.WriteProperty("ScrollWidth", scrollWidth_);
    bag.WriteProperty("Sort", sort_);
    bag.WriteProperty("StorageItems", storageItems_);
    bag.WriteProperty("StorageMB", storageMB_);
    bag.WriteProperty("Style", style_);
    bag.WriteProperty("UseEvents", useEvents_);
    bag.WriteProperty("UseTabStops", useTabStops_);
    return bag;
}

void UniList::commonTail() {
    startBoxHooks([this](const KeyMessage& m) { return TranslateAccelerator(m); });
    applyCursor();
    CreateListWindow();
}

// --- the list window -----------------------------------------------------------

void UniList::destroyListWindow() {
    if (!list_) return;
    QWidget* w = list_;
    hooks_.EndSubclass(w);
    list_->keyboardHook = nullptr;
    list_ = nullptr;
    deleteInnerWindow(w);
}

void UniList::CreateListWindow() {
    bool hadFocus = false;
    if (list_) {
        hadFocus = list_->hasFocus();
        destroyListWindow();
    }
    auto* l = new UniListWindow(this);
    l->setItemDelegate(new UniListDelegate(l, this));
    l->setUniformItemSizes(true);
    l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    l->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setDragEnabled(false);
    l->setMouseTracking(true);
    l->viewport()->setMouseTracking(true);
    l->setTabKeyNavigation(false);
    if (columns_ > 0) {
        l->setFlow(QListView::TopToBottom);
        l->setWrapping(true);
        l->setResizeMode(QListView::Adjust);
    }
    if (disableSelect_) l->setSelectionMode(QAbstractItemView::NoSelection);
    else if (multiSelect_ == 1) l->setSelectionMode(QAbstractItemView::MultiSelection);
    else if (multiSelect_ == 2) l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else l->setSelectionMode(QAbstractItemView::SingleSelection);
    const auto shown = scrollBarVisibility_ == -1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    l->setHorizontalScrollBarPolicy((scrollBars_ == 1 || scrollBars_ == 3) ? shown : Qt::ScrollBarAlwaysOff);
    l->setVerticalScrollBarPolicy((scrollBars_ == 2 || scrollBars_ == 3) ? shown : Qt::ScrollBarAlwaysOff);
    l->setLayoutDirection(rightToLeft_ ? Qt::RightToLeft : Qt::LeftToRight);
    l->setFrameShape((appearance_ != 0 && borderStyle_ != 0) ? QFrame::StyledPanel : QFrame::NoFrame);
    list_ = l;
    if (appearance_ == 0) {
        l->setGeometry(borderStyle_, borderStyle_, clientRect_.width() - 2 * borderStyle_,
                       clientRect_.height() - 2 * borderStyle_);
    } else {
        l->setGeometry(0, 0, width(), height());
    }
    applyColors();
    m_Font_FontChanged(QString());
    // The storage reservation is a hint of the platform's list; the items
    // grow as they are added.
    horizontalExtent_ = 0;
    if (columns_ == 0 && scrollWidth_ > 0 && (scrollBars_ == 1 || scrollBars_ == 3)) horizontalExtent_ = scrollWidth_;
    anchor_ = 0;
    tabStops_.clear();
    localeId_ = 0x0409;
    collator_ = QCollator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator_.setCaseSensitivity(Qt::CaseInsensitive);

    connect(l->horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        QMetaObject::invokeMethod(this, [this] { emit Scroll(1); }, Qt::QueuedConnection);
    });
    connect(l->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        QMetaObject::invokeMethod(this, [this] { emit Scroll(2); }, Qt::QueuedConnection);
    });

    const bool sub = hooks_.ssc_Subclass(
        l, [this](bool b, bool& h, bool& r, QObject* win, QEvent* ev) { ListWindowProc(b, h, r, win, ev); });
    if (sub) {
        hooks_.AddSubclassMessages(l, MSG_BEFORE, {QEvent::KeyPress, QEvent::MouseButtonPress});
        hooks_.AddSubclassMessages(l, MSG_AFTER,
                                   {QEvent::KeyRelease, QEvent::Leave, QEvent::MouseMove, QEvent::Wheel,
                                    QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::FocusIn});
    }
    l->keyboardHook = &keyboardHook_;
    setFocusProxy(l);
    l->show();
    if (hadFocus) l->setFocus(Qt::OtherFocusReason);
}

void UniList::resizeHandling() {
    if (inResize_) return;
    inResize_ = true;
    clientRect_ = QRect(0, 0, width(), height());
    if (list_) {
        if (appearance_ == 0) {
            list_->setGeometry(borderStyle_, borderStyle_, clientRect_.width() - 2 * borderStyle_,
                               clientRect_.height() - 2 * borderStyle_);
        } else {
            list_->setGeometry(0, 0, clientRect_.width(), clientRect_.height());
        }
        list_->update();
        if (integralHeight_) {
            // The list shows whole items only: it is cut to them, and the
            // control follows its height.
            const int item = std::max(1, itemHeight());
            const int frame = 2 * list_->frameWidth();
            const int inner = std::max(0, list_->height() - frame);
            const int listHeight = (inner / item) * item + frame;
            list_->resize(list_->width(), listHeight);
            const int extra = appearance_ == 0 ? 2 * borderStyle_ : 0;
            clientRect_ = QRect(0, 0, list_->width() + extra, listHeight + extra);
            resize(width(), clientRect_.height());
        }
        if (columns_ > 0) {
            columnWidth_ = (clientRect_.width() - borderStyle_) / columns_;
            list_->setGridSize(QSize(std::max(1, columnWidth_), std::max(1, itemHeight())));
        }
    }
    update();
    inResize_ = false;
}

void UniList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    resizeHandling();
}

void UniList::paintEvent(QPaintEvent*) {}

void UniList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        resolveColors();
        applyColors();
    }
}

void UniList::applyColors() {
    if (!list_) return;
    QPalette pal = list_->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, ToQColor(backRgb_));
        pal.setColor(group, QPalette::Text, ToQColor(foreRgb_));
    }
    list_->setPalette(pal);
    list_->viewport()->update();
}

void UniList::m_Font_FontChanged(const QString&) {
    if (!list_) return;
    list_->setFont(BuildControlFont(font_, LogicalDpiY(this)));
    // The list window is placed inside the border in either appearance.
    list_->setGeometry(borderStyle_, borderStyle_, clientRect_.width() - 2 * borderStyle_,
                       clientRect_.height() - 2 * borderStyle_);
    list_->update();
    emit FontChanged();
}

QWidget* UniList::hWnd() const { return list_; }

// --- members ---------------------------------------------------------------

bool UniList::validIndex(int index) const { return list_ && index >= 0 && index < list_->count(); }

int UniList::sortedPosition(const QString& text) const {
    // After the items that sort equal, before the first that sorts higher.
    int lo = 0, hi = list_->count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (collator_.compare(list_->item(mid)->text(), text) <= 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

int UniList::AddItem(const QString& text, int beforeIndex, int32_t itemData, bool checked) {
    int answer;
    if (sort_ && beforeIndex < -1) return -1;
    if (!list_) {
        answer = 0;   // no window: the platform answers 0
    } else {
        int pos;
        if (sort_ && beforeIndex == -1) pos = sortedPosition(text);
        else if (beforeIndex == -1) pos = list_->count();
        else pos = beforeIndex;
        if (pos < 0 || pos > list_->count()) {
            answer = LB_ERR;
        } else {
            auto* item = new QListWidgetItem(text);
            item->setData(kItemDataRole, 0);
            list_->insertItem(pos, item);
            answer = pos;
        }
    }
    newIndex_ = answer;
    if (itemData != 0) setItemData(newIndex_, itemData);
    if (checked) {
        if (multiSelect_ == 0) {
            setCaret(newIndex_);
        } else if (validIndex(newIndex_) && !disableSelect_) {
            list_->item(newIndex_)->setSelected(true);
            if (style_ == 1) {
                int index = newIndex_;
                emit ItemCheck(index);
                newIndex_ = index;
            }
        }
    }
    return newIndex_;
}

void UniList::setAppearance(int value) {
    appearance_ = value;
    CreateListWindow();
    resizeHandling();
}

void UniList::setBorderStyle(int value) {
    borderStyle_ = value;
    if (appearance_ != 0) CreateListWindow();
    else resizeHandling();
}

int UniList::Caret() const {
    // The caret rests on the first item until it is moved.
    if (!list_) return 0;
    const int row = list_->currentRow();
    return row < 0 ? 0 : row;
}

void UniList::setCaret(int index) {
    if (!validIndex(index)) return;
    list_->selectionModel()->setCurrentIndex(list_->model()->index(index, 0), QItemSelectionModel::NoUpdate);
    list_->scrollToItem(list_->item(index));
}

void UniList::Clear() {
    if (list_) list_->clear();
}

void UniList::setColumns(int value) {
    value = static_cast<uint8_t>(value);
    if (value == columns_) return;
    columns_ = value;
    CreateListWindow();
    resizeHandling();
}

void UniList::setDisableSelect(bool value) {
    if (value == disableSelect_) return;
    disableSelect_ = value;
    CreateListWindow();
}

void UniList::setEnabled(bool value) {
    if (value == enabled_ || !list_) return;
    QWidget::setEnabled(value);
    enabled_ = value;
}

int UniList::GetTabStopTwip() const { return (16 << 16) | 8; }

void UniList::setIntegralHeight(bool value) {
    if (value == integralHeight_) return;
    integralHeight_ = value;
    CreateListWindow();
    resizeHandling();
}

int32_t UniList::ItemData(int index) const {
    if (!validIndex(index)) return LB_ERR;
    return list_->item(index)->data(kItemDataRole).toInt();
}

void UniList::setItemData(int index, int32_t value) {
    if (validIndex(index)) list_->item(index)->setData(kItemDataRole, value);
}

int UniList::itemHeight() const {
    if (!list_) return 0;
    return list_->fontMetrics().height();
}

QString UniList::List(int index) const {
    if (!validIndex(index)) return {};
    return list_->item(index)->text();
}

void UniList::setList(int index, const QString& text) {
    if (!list_) return;
    if (index == list_->count()) {
        auto* item = new QListWidgetItem(text);
        item->setData(kItemDataRole, 0);
        list_->addItem(item);
    } else if (validIndex(index)) {
        list_->item(index)->setText(text);
    }
}

int UniList::ListCount() const { return list_ ? list_->count() : 0; }

int UniList::ListIndex() const {
    if (!list_) return 0;
    if (multiSelect_ != 0 && !disableSelect_) return list_->count() ? Caret() : LB_ERR;
    const auto selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->row(selected.first());
}

void UniList::setListIndex(int index) {
    if (!list_ || (multiSelect_ != 0 && !disableSelect_)) return;
    if (index < 0 || index >= list_->count()) {
        list_->clearSelection();
        return;
    }
    list_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    list_->scrollToItem(list_->item(index));
}

void UniList::setMultiSelect(int value) {
    if (value == multiSelect_) return;
    multiSelect_ = value;
    CreateListWindow();
}

bool UniList::RemoveItem(int index) {
    if (!validIndex(index)) return false;
    delete list_->takeItem(index);
    return true;
}

void UniList::setRightToLeft(bool value) {
    if (value == rightToLeft_) return;
    rightToLeft_ = value;
    CreateListWindow();
}

void UniList::setScrollBars(int value) {
    if (value == scrollBars_) return;
    scrollBars_ = value;
    CreateListWindow();
}

void UniList::setScrollBarVisibility(int value) {
    scrollBarVisibility_ = value;
    CreateListWindow();
}

int UniList::ScrollHorizontal() const {
    if (!list_ || !(scrollBars_ == 1 || scrollBars_ == 3)) return 0;
    return list_->horizontalScrollBar()->value();
}

void UniList::setScrollHorizontal(int value) {
    if (!list_ || !(scrollBars_ == 1 || scrollBars_ == 3) || value < 0 || value > 32767) return;
    list_->horizontalScrollBar()->setValue(value);
    emit Scroll(1);
}

int UniList::ScrollVertical() const {
    if (!list_ || !(scrollBars_ == 2 || scrollBars_ == 3)) return 0;
    return list_->verticalScrollBar()->value();
}

void UniList::setScrollVertical(int value) {
    if (!list_ || !(scrollBars_ == 2 || scrollBars_ == 3) || value < 0 || value > 32767) return;
    list_->verticalScrollBar()->setValue(value);
    emit Scroll(2);
}

int UniList::ScrollWidth() const {
    if (columns_ == 0 && list_ && (scrollBars_ == 1 || scrollBars_ == 3)) return horizontalExtent_;
    return scrollWidth_;
}

void UniList::setScrollWidth(int value) {
    if (value < 0) return;
    if (columns_ == 0 && list_ && (scrollBars_ == 1 || scrollBars_ == 3)) {
        horizontalExtent_ = value;
        list_->setSpacing(list_->spacing());   // lays the items out again
    }
    scrollWidth_ = value;
}

int UniList::SelAnchor() const { return list_ ? anchor_ : 0; }

void UniList::setSelAnchor(int index) {
    if (validIndex(index)) anchor_ = index;
}

int UniList::SelCount() const {
    if (!list_) return 0;
    if (multiSelect_ == 0 || disableSelect_) return LB_ERR;
    return static_cast<int>(list_->selectedItems().size());
}

bool UniList::Selected(int index) const {
    // An index outside the list is not selected.
    if (!validIndex(index)) return false;
    return list_->item(index)->isSelected();
}

void UniList::setSelected(int index, bool value) {
    if (!list_ || multiSelect_ == 0 || disableSelect_) return;
    if (index == -1) {
        for (int i = 0; i < list_->count(); ++i) list_->item(i)->setSelected(value);
    } else if (validIndex(index)) {
        list_->item(index)->setSelected(value);
    }
}

bool UniList::SetStorage(int items, int kilobytes) {
    const long long bytes = static_cast<long long>(kilobytes) * 1024;
    if (bytes < INT32_MIN || bytes > INT32_MAX) return false;
    (void)items;
    return true;
}

bool UniList::SetTabStops(const std::vector<int>& tabStops) {
    if (!list_) return false;
    tabStops_ = tabStops;
    list_->viewport()->update();
    return true;
}

void UniList::setSort(bool value) {
    if (value == sort_) return;
    sort_ = value;
    CreateListWindow();
}

int UniList::SortLocale() const { return list_ ? (localeId_ & 0xFFFF) : 0; }

void UniList::setSortLocale(int languageId) {
    if (!list_) return;
    struct Known {
        int id;
        QLocale::Language language;
        QLocale::Territory territory;
    };
    static const Known known[] = {
        {0x0409, QLocale::English, QLocale::UnitedStates}, {0x0809, QLocale::English, QLocale::UnitedKingdom},
        {0x040A, QLocale::Spanish, QLocale::Spain},        {0x0C0A, QLocale::Spanish, QLocale::Spain},
        {0x0416, QLocale::Portuguese, QLocale::Brazil},    {0x0816, QLocale::Portuguese, QLocale::Portugal},
        {0x0410, QLocale::Italian, QLocale::Italy},        {0x0804, QLocale::Chinese, QLocale::China},
        {0x0404, QLocale::Chinese, QLocale::Taiwan},       {0x0415, QLocale::Polish, QLocale::Poland},
        {0x040E, QLocale::Hungarian, QLocale::Hungary},    {0x040C, QLocale::French, QLocale::France},
        {0x0407, QLocale::German, QLocale::Germany},
    };
    const int lang = languageId & 0xFFFF;
    for (const Known& k : known) {
        if (k.id == lang) {
            localeId_ = lang | 0x10000;
            collator_ = QCollator(QLocale(k.language, k.territory));
            collator_.setCaseSensitivity(Qt::CaseInsensitive);
            return;
        }
    }
    // A language the list does not know leaves the locale as it was.
}

void UniList::Storage() {}

void UniList::setStorageItems(int value) {
    if (value >= 100) storageItems_ = value;
}

void UniList::setStorageMB(float value) {
    if (value <= 0) return;
    storageMB_ = value > 512 ? 512.0f : value;
}

QString UniList::Text() const {
    if (!list_ || list_->count() == 0) return {};
    return List(Caret());
}

void UniList::setText(const QString& text) {
    if (!list_ || list_->count() == 0) return;
    setList(Caret(), text);
}

int UniList::TopIndex() const {
    if (!list_) return 0;
    const QModelIndex i = list_->indexAt(QPoint(1, 1));
    return i.isValid() ? i.row() : 0;
}

void UniList::setTopIndex(int index) {
    if (validIndex(index)) list_->scrollToItem(list_->item(index), QAbstractItemView::PositionAtTop);
}

void UniList::setUseTabStops(bool value) {
    if (value == useTabStops_) return;
    useTabStops_ = value;
    CreateListWindow();
}

// --- keyboard ------------------------------------------------------------------

void UniList::sendOn(QKeyEvent* event, bool withBase) {
    if (!list_) return;
    UniListWindow* l = list_;
    SendKeyOn(sentKey_, l, event, withBase, [&] { return l->ownEvent(event); });
}

bool UniList::TranslateAccelerator(const KeyMessage& m) {
    if (!list_) return false;
    const int vk = KeyMessageVk(m);
    const bool isTab = vk == VK_TAB, isEnter = vk == VK_RETURN, isEsc = vk == VK_ESCAPE;
    if (m.probe) {
        // Every other key is dropped here, so no shortcut may take it.
        return !(isTab || isEnter || isEsc || (vk >= VK_PRIOR && vk <= VK_DOWN));
    }
    if (!takeKeyMessage(m, list_)) return false;
    if (m.message == WM_CHAR) return !enabled_;
    const bool down = m.message == WM_KEYDOWN;
    if (auto taken = TabOrMoveKey(this, capture_, m, vk, [&](bool withBase) { sendOn(m.event, withBase); }))
        return *taken;
    if (isEnter || isEsc) {
        if (isEnter ? !capture_.CaptureEnter : !capture_.CaptureEsc) return false;
        sendOn(m.event, false);
        if (down) {
            int16_t ascii = isEnter ? 13 : 27;
            emit KeyPress(ascii);
        }
        return true;
    }
    // Every other key is dropped; the name list hands its characters to
    // KeyPress first.
    if (down && passCharacters_ && useEvents_ && enabled_ && m.event) {
        const QString units = CharacterText(m.event);
        for (QChar c : units) RaiseKeyEvent(*this, WM_CHAR, c.unicode(), m.shift);
    }
    return true;
}

void UniList::listKeyPress(QKeyEvent* event, bool& handled) {
    InnerKeyPress key;
    if (!BeginInnerKeyPress(*this, sentKey_, capture_, event, handled, key)) return;
    for (QChar c : key.units) RaiseKeyEvent(*this, WM_CHAR, c.unicode(), key.shift);
    // The list window does nothing with these characters.
    if (key.downZeroed || key.isEnter || key.isEsc || !key.units.isEmpty()) handled = true;
}

// --- the list window's messages ----------------------------------------------------

void UniList::ListWindowProc(bool before, bool& handled, bool& result, QObject*, QEvent* event) {
    if (inDesignMode_ && !designFocus_) return;
    if (before) {
        RaiseInnerWindowBefore(*this, event, handled, result, useEvents_, containerScaleMode_,
                               [this](QKeyEvent* ke, bool& taken) { listKeyPress(ke, taken); });
        return;
    }
    RaiseInnerWindowAfter(*this, event, isMouseOver_, useEvents_, inDesignMode_, containerScaleMode_);
}

}  // namespace velmora::controls
