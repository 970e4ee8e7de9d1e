// The list box: stored properties, members, keys and mouse, and the key
// capture of the list and text boxes inside a dialog with a default button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "controls/instances.h"
#include "controls/unilist.h"
#include "controls/unitext.h"
#include "support/qt_app.h"

using namespace velmora::controls;
using velmora::vtest::QtTest;

namespace {

// A dialog whose cancelling is only counted, so it stays open.
struct CountingDialog : QDialog {
    int rejects = 0;
    void reject() override { ++rejects; }
};

struct ListBox {
    QWidget window;
    UniList* list;
    explicit ListBox(const PropertyBag& bag = PropertyBag()) {
        list = new UniList(&window);
        list->ReadProperties(bag);
        list->setGeometry(10, 10, 200, 150);
        window.resize(300, 250);
        window.show();
    }
    QListWidget* view() const { return static_cast<QListWidget*>(list->hWnd()); }
    QPoint itemCenter(int row) const { return view()->visualItemRect(view()->item(row)).center(); }
};

}  // namespace

class UniListTest : public QtTest {};

TEST_F(UniListTest, StoredSetDefaultsDifferFromANewControl) {
    ListBox read;
    EXPECT_TRUE(read.list->CaptureEnter());
    EXPECT_EQ(read.list->ScrollBars(), 0);
    const QStringList expected{"BackColor",   "BorderStyle",  "CaptureEnter", "CaptureEsc",  "CaptureTab",
                               "Columns",     "DisableSelect", "Enabled",     "Font",        "ForeColor",
                               "IntegralHeight", "MouseIcon",  "MousePointer", "MultiSelect", "RightToLeft",
                               "ScrollBars",  "ScrollBarVisibility", "ScrollWidth", "Sort", "StorageItems",
                               "StorageMB",   "Style",        "UseEvents",   "UseTabStops"};
    EXPECT_EQ(read.list->WriteProperties().Names(), expected);

    QWidget window;
    auto* fresh = new UniList(&window);
    fresh->InitProperties();
    EXPECT_FALSE(fresh->CaptureEnter());
    EXPECT_EQ(fresh->ScrollBars(), 2);
}

TEST_F(UniListTest, AddItemSortsInsertsAndAnswersErrors) {
    ListBox box;
    box.list->setSort(true);
    for (const char* s : {"delta", "Alpha", "charlie", "bravo"}) box.list->AddItem(QString::fromLatin1(s));
    EXPECT_EQ(box.list->List(0), QStringLiteral("Alpha"));
    EXPECT_EQ(box.list->List(1), QStringLiteral("bravo"));
    EXPECT_EQ(box.list->List(3), QStringLiteral("delta"));
    EXPECT_EQ(box.list->AddItem(QStringLiteral("apple")), 1);
    EXPECT_EQ(box.list->NewIndex(), 1);
    // A position is taken as given, unsorted.
    EXPECT_EQ(box.list->AddItem(QStringLiteral("zulu"), 3), 3);
    EXPECT_EQ(box.list->List(3), QStringLiteral("zulu"));
    EXPECT_EQ(box.list->AddItem(QStringLiteral("x"), -2), -1);
    EXPECT_EQ(box.list->NewIndex(), 3);
    EXPECT_EQ(box.list->ListCount(), 6);
    EXPECT_EQ(box.list->AddItem(QStringLiteral("x"), 99), LB_ERR);
    EXPECT_EQ(box.list->NewIndex(), LB_ERR);

    // Item data and the caret.
    EXPECT_EQ(box.list->AddItem(QStringLiteral("aardvark"), -1, 77, true), 0);
    EXPECT_EQ(box.list->ItemData(0), 77);
    EXPECT_EQ(box.list->Caret(), 0);
    EXPECT_EQ(box.list->ListIndex(), -1);
    EXPECT_EQ(box.list->ItemData(50), LB_ERR);

    // Setting Sort to a new value empties the list; the same value keeps it.
    box.list->setSort(true);
    EXPECT_EQ(box.list->ListCount(), 7);
    box.list->setSort(false);
    EXPECT_EQ(box.list->ListCount(), 0);
    box.list->AddItem(QStringLiteral("one"));
    box.list->setScrollBarVisibility(0);
    EXPECT_EQ(box.list->ListCount(), 0);
}

TEST_F(UniListTest, CheckedItemsInAMultipleSelectionListRaiseItemCheckByStyle) {
    ListBox box;
    box.list->setMultiSelect(1);
    int checks = 0;
    QObject::connect(box.list, &UniList::ItemCheck, [&](int& i) {
        ++checks;
        i = 42;
    });
    box.list->AddItem(QStringLiteral("a"), -1, 0, true);
    EXPECT_TRUE(box.list->Selected(0));
    EXPECT_EQ(checks, 0);
    box.list->setStyle(1);
    EXPECT_EQ(box.list->AddItem(QStringLiteral("b"), -1, 0, true), 42);
    EXPECT_EQ(box.list->NewIndex(), 42);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(box.list->SelCount(), 2);
    EXPECT_FALSE(box.list->Selected(9));
}

TEST_F(UniListTest, SettingListAppendsAtTheEndReplacesBelowAndIgnoresAbove) {
    ListBox box;
    for (int i = 0; i < 3; ++i) box.list->setList(i, QStringLiteral("item %1").arg(i));
    EXPECT_EQ(box.list->ListCount(), 3);
    EXPECT_EQ(box.list->List(2), QStringLiteral("item 2"));
    box.list->setItemData(1, 9);
    box.list->setListIndex(1);
    box.list->setList(1, QStringLiteral("renamed"));
    EXPECT_EQ(box.list->List(1), QStringLiteral("renamed"));
    EXPECT_EQ(box.list->ItemData(1), 9);
    EXPECT_EQ(box.list->ListIndex(), 1);
    box.list->setList(5, QStringLiteral("far"));
    box.list->setList(-1, QStringLiteral("before"));
    EXPECT_EQ(box.list->ListCount(), 3);
    EXPECT_EQ(box.list->List(7), QString());

    // Text works on the caret item.
    EXPECT_EQ(box.list->Text(), QStringLiteral("renamed"));
    box.list->setText(QStringLiteral("again"));
    EXPECT_EQ(box.list->List(1), QStringLiteral("again"));
    box.list->setListIndex(-1);
    EXPECT_EQ(box.list->ListIndex(), -1);

    EXPECT_TRUE(box.list->RemoveItem(0));
    EXPECT_FALSE(box.list->RemoveItem(10));
    box.list->Clear();
    EXPECT_EQ(box.list->ListCount(), 0);
    EXPECT_EQ(box.list->Text(), QString());
}

TEST_F(UniListTest, CaretSelectionAndSortLocaleFollowTheListWindow) {
    ListBox box;
    for (int i = 0; i < 30; ++i) box.list->AddItem(QStringLiteral("item %1").arg(i, 2, 10, QChar(u'0')));
    box.list->setListIndex(4);
    EXPECT_EQ(box.list->Caret(), 4);
    EXPECT_EQ(box.list->Text(), QStringLiteral("item 04"));
    box.list->setCaret(7);
    EXPECT_EQ(box.list->Caret(), 7);
    EXPECT_EQ(box.list->ListIndex(), 4);   // the caret moves alone
    EXPECT_EQ(box.list->Text(), QStringLiteral("item 07"));
    box.list->setTopIndex(10);
    EXPECT_EQ(box.list->TopIndex(), 10);
    EXPECT_EQ(box.list->SelCount(), LB_ERR);   // a single-selection list has no count

    EXPECT_EQ(box.list->SortLocale(), 0x0409);
    box.list->setSortLocale(0x040C);
    EXPECT_EQ(box.list->SortLocale(), 0x040C);
    box.list->setSortLocale(0x1234);
    EXPECT_EQ(box.list->SortLocale(), 0x040C);
    // Not kept by a new list window.
    box.list->setMultiSelect(2);
    EXPECT_EQ(box.list->SortLocale(), 0x0409);
    EXPECT_EQ(box.list->ListCount(), 0);
    box.list->AddItem(QStringLiteral("a"));
    box.list->AddItem(QStringLiteral("b"));
    box.list->setSelected(-1, true);
    EXPECT_EQ(box.list->SelCount(), 2);
    box.list->setListIndex(0);   // not for a multiple-selection list
    EXPECT_EQ(box.list->SelCount(), 2);
}

TEST_F(UniListTest, StorageScrollAndColumnMembersKeepTheirLimits) {
    ListBox box;
    box.list->setStorageItems(99);
    EXPECT_EQ(box.list->StorageItems(), 500);
    box.list->setStorageItems(100);
    EXPECT_EQ(box.list->StorageItems(), 100);
    box.list->setStorageMB(600);
    EXPECT_FLOAT_EQ(box.list->StorageMB(), 512);
    box.list->setStorageMB(0);
    box.list->setStorageMB(-1);
    EXPECT_FLOAT_EQ(box.list->StorageMB(), 512);
    EXPECT_TRUE(box.list->SetStorage(10, 4));
    EXPECT_FALSE(box.list->SetStorage(10, 3000000));

    box.list->setScrollBars(2);
    box.list->setScrollWidth(-5);
    EXPECT_EQ(box.list->ScrollWidth(), 0);
    box.list->setScrollWidth(200);
    EXPECT_EQ(box.list->ScrollWidth(), 200);
    EXPECT_EQ(box.list->HorizontalExtent(), 0);
    box.list->setScrollBars(3);
    EXPECT_EQ(box.list->HorizontalExtent(), 200);
    box.list->AddItem(QStringLiteral("short"));
    box.list->setScrollWidth(1000);
    auto* hbar = box.view()->horizontalScrollBar();
    ASSERT_TRUE(velmora::vtest::WaitUntil([&] { return hbar->maximum() > 0; }));
    EXPECT_EQ(hbar->maximum(), 1000 - box.view()->viewport()->width());
    int scrolls = 0;
    QObject::connect(box.list, &UniList::Scroll, [&](int) { ++scrolls; });
    box.list->setScrollHorizontal(40000);
    EXPECT_EQ(scrolls, 0);

    box.list->setIntegralHeight(false);
    box.list->setColumns(3);
    box.list->resize(301, 100);
    EXPECT_EQ(box.list->ColumnWidth(), 99);

    EXPECT_TRUE(box.list->SetTabStops({16, 40}));
    EXPECT_EQ(box.list->TabStops(), (std::vector<int>{16, 40}));
    EXPECT_TRUE(box.list->SetTabStops({}));
    EXPECT_TRUE(box.list->TabStops().empty());
}

TEST_F(UniListTest, IntegralHeightCutsTheControlToWholeItems) {
    ListBox box;
    const int item = box.list->itemHeight();
    ASSERT_GT(item, 0);
    box.list->resize(200, 4 * item + 4 + item / 2);
    EXPECT_EQ(box.list->height(), 4 * item + 4);
}

TEST_F(UniListTest, KeysOtherThanNavigationAreDroppedAndArrowsMoveTheSelection) {
    ListBox box(StoredUniListProperties(QStringLiteral("IndividualEmployeeSelectionForm.EmployeeSelectionCombo")));
    for (const char* s : {"Adams", "Baker", "Clark"}) box.list->AddItem(QString::fromLatin1(s));
    box.list->setListIndex(0);
    box.view()->setFocus();
    std::vector<int> downs, presses, ups;
    QObject::connect(box.list, &UniList::KeyDown, [&](int16_t& k, int) {
        downs.push_back(k);
        if (k == VK_UP) k = 0;
    });
    QObject::connect(box.list, &UniList::KeyPress, [&](int16_t& a) { presses.push_back(a); });
    QObject::connect(box.list, &UniList::KeyUp, [&](int16_t& k, int) { ups.push_back(k); });

    QTest::keyClick(box.view(), Qt::Key_C);
    QTest::keyClick(box.view(), Qt::Key_Backspace);
    EXPECT_EQ(box.list->ListIndex(), 0);
    EXPECT_TRUE(downs.empty() && presses.empty() && ups.empty());

    QTest::keyClick(box.view(), Qt::Key_Down);
    EXPECT_EQ(box.list->ListIndex(), 1);
    QTest::keyClick(box.view(), Qt::Key_Up);   // zeroed: stays
    EXPECT_EQ(box.list->ListIndex(), 1);
    EXPECT_EQ(downs, (std::vector<int>{VK_DOWN, VK_UP}));
    EXPECT_EQ(ups, (std::vector<int>{VK_DOWN, VK_UP}));
    EXPECT_TRUE(presses.empty());
}

TEST_F(UniListTest, TheNameListPassesTypedCharactersToKeyPress) {
    QWidget window;
    auto* list = new UniList(&window);
    ASSERT_TRUE(SetUpUniList(*list, QStringLiteral("NameForm.List1N")));
    list->setGeometry(0, 0, 200, 150);
    window.show();
    for (int i = 1; i <= 20; ++i) list->AddItem(QStringLiteral("%1. name").arg(i, 5));
    list->hWnd()->setFocus();
    std::vector<int> presses;
    int ups = 0;
    QObject::connect(list, &UniList::KeyPress, [&](int16_t& a) { presses.push_back(a); });
    QObject::connect(list, &UniList::KeyUp, [&](int16_t&, int) { ++ups; });
    QTest::keyClick(list->hWnd(), Qt::Key_1);
    QTest::keyClick(list->hWnd(), Qt::Key_5);
    QTest::keyClick(list->hWnd(), Qt::Key_Backspace);
    QTest::keyClick(list->hWnd(), Qt::Key_V);
    QTest::keyClick(list->hWnd(), Qt::Key_Return);
    EXPECT_EQ(presses, (std::vector<int>{'1', '5', 8, 'v', 13}));
    // The list's own typed search does not move the selection.
    EXPECT_EQ(list->ListIndex(), -1);
    EXPECT_EQ(ups, 1);   // only the kept Enter comes back up

    // The report picker passes them on as well (it selects by the typed
    // start of a name), without capturing Enter.
    QWidget other;
    auto* picker = new UniList(&other);
    ASSERT_TRUE(SetUpUniList(*picker, QStringLiteral("IndividualEmployeeSelectionForm.EmployeeSelectionCombo")));
    EXPECT_TRUE(picker->PassCharacters());
    EXPECT_FALSE(picker->CaptureEnter());
    EXPECT_EQ(picker->ScrollBars(), 2);
    EXPECT_FALSE(picker->Font().bold);
    EXPECT_TRUE(list->Font().bold);
    EXPECT_EQ(list->ScrollBars(), 3);
    EXPECT_TRUE(list->CaptureEnter());
}

TEST_F(UniListTest, MouseEventsComeInTheirOrder) {
    ListBox box;
    for (const char* s : {"one", "two", "three"}) box.list->AddItem(QString::fromLatin1(s));
    std::vector<std::string> order;
    QObject::connect(box.list, &UniList::MouseEnter, [&] { order.push_back("enter"); });
    QObject::connect(box.list, &UniList::MouseDown, [&](int& b, int, float&, float&) {
        order.push_back("down" + std::to_string(b) + ":" + std::to_string(box.list->ListIndex()));
    });
    QObject::connect(box.list, &UniList::MouseUp, [&](int& b, int, float&, float&) {
        order.push_back("up" + std::to_string(b) + ":" + std::to_string(box.list->ListIndex()));
    });
    QObject::connect(box.list, &UniList::Click, [&](int& b) { order.push_back("click" + std::to_string(b)); });
    QObject::connect(box.list, &UniList::DblClick, [&](int& b) { order.push_back("dbl" + std::to_string(b)); });
    QWidget* vp = box.view()->viewport();

    // Without a move first there is no Click.
    QTest::mouseClick(vp, Qt::LeftButton, {}, box.itemCenter(1));
    EXPECT_EQ(order, (std::vector<std::string>{"down1:-1", "up0:1"}));
    order.clear();
    QTest::mouseMove(vp, box.itemCenter(2));
    ASSERT_TRUE(velmora::vtest::WaitUntil([&] { return box.list->MouseOver(); }));
    QTest::mouseClick(vp, Qt::LeftButton, {}, box.itemCenter(2));
    EXPECT_EQ(order, (std::vector<std::string>{"enter", "down1:1", "up0:2", "click1"}));
    order.clear();
    // A double click as the window system delivers it: press, release,
    // double-click, release; the second press raises no MouseDown.
    QTest::mouseClick(vp, Qt::LeftButton, {}, box.itemCenter(0));
    QTest::mouseDClick(vp, Qt::LeftButton, {}, box.itemCenter(0));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, box.itemCenter(0));
    EXPECT_EQ(order, (std::vector<std::string>{"down1:2", "up0:0", "click1", "dbl1", "up0:0", "click1"}));
    // The X and Y of the events are in the form's twips.
    float gotX = -1;
    QObject::connect(box.list, &UniList::MouseMove, [&](int&, int, float& x, float&) { gotX = x; });
    QTest::mouseMove(vp, QPoint(10, 5));
    ASSERT_TRUE(velmora::vtest::WaitUntil([&] { return gotX >= 0; }));
    EXPECT_FLOAT_EQ(gotX, static_cast<float>(10 * 1440.0 / LogicalDpiX(box.list)));
}

// --- in a dialog with a default button ----------------------------------------------

TEST_F(UniListTest, CaptureFlagsDecideWhetherTabEnterAndEscStayOrGoToTheDialog) {
    CountingDialog dialog;
    dialog.resize(400, 300);
    auto* text = new UniText(&dialog);
    text->ReadProperties(PropertyBag());
    text->setGeometry(10, 10, 150, 30);
    auto* list = new UniList(&dialog);
    list->ReadProperties(PropertyBag());
    list->setGeometry(10, 60, 150, 100);
    list->AddItem(QStringLiteral("a"));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setGeometry(200, 10, 80, 30);
    ok->setDefault(true);
    int clicked = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicked; });
    const int& rejected = dialog.rejects;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    std::vector<int> textPresses, listPresses;
    QObject::connect(text, &UniText::KeyPress, [&](int16_t& a) { textPresses.push_back(a); });
    QObject::connect(list, &UniList::KeyPress, [&](int16_t& a) { listPresses.push_back(a); });

    // The text box as read: nothing captured, so the dialog takes all three.
    text->hWnd()->setFocus();
    ASSERT_TRUE(velmora::vtest::WaitUntil([&] { return text->hWnd()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(clicked, 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(rejected, 1);
    text->hWnd()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(text->hWnd()->hasFocus());
    EXPECT_TRUE(textPresses.empty());

    // Captured: all three stay in the box.
    text->setCaptureEnter(true);
    text->setCaptureEsc(true);
    text->setCaptureTab(true);
    text->hWnd()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(rejected, 1);
    EXPECT_TRUE(text->hWnd()->hasFocus());
    EXPECT_EQ(textPresses, (std::vector<int>{13, 27}));
    EXPECT_EQ(text->Text(), QStringLiteral("\r\n"));
    // Shift+Tab with Tab captured goes back through the form.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(text->hWnd()->hasFocus());

    // The list as read keeps Enter, passes Esc and Tab.
    list->hWnd()->setFocus();
    ASSERT_TRUE(velmora::vtest::WaitUntil([&] { return list->hWnd()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(listPresses, (std::vector<int>{13}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(rejected, 2);
    list->hWnd()->setFocus();
    list->setCaptureEnter(false);
    list->setCaptureEsc(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(clicked, 2);
    list->hWnd()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(rejected, 2);
    EXPECT_EQ(listPresses, (std::vector<int>{13, 27}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(list->hWnd()->hasFocus());
}
