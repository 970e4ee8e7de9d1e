// The text box: stored properties, re-creation, members, files and keys,
// on real widgets offscreen and real files in a temporary directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "controls/instances.h"
#include "controls/unitext.h"
#include "controls/unitext_file.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

using namespace velmora::controls;
using velmora::vtest::QtTest;
using velmora::vtest::TempDir;

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(static_cast<char>(v));
    return b;
}

void writeFile(const std::filesystem::path& p, const QByteArray& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(b.constData(), b.size());
}

QByteArray readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QString units(std::initializer_list<char16_t> values) {
    QString s;
    for (char16_t v : values) s.append(QChar(v));
    return s;
}

// A text box as the forms have it: read from a stored set, shown, sized.
struct Box {
    QWidget window;
    UniText* text;
    explicit Box(const PropertyBag& bag = PropertyBag()) {
        text = new UniText(&window);
        text->ReadProperties(bag);
        text->setGeometry(10, 10, 200, 60);
        window.resize(300, 200);
        window.show();
    }
    QWidget* edit() const { return text->hWnd(); }
};

}  // namespace

class UniTextTest : public QtTest {};

TEST_F(UniTextTest, StoredSetReadsItsDefaultsAndWritesEveryEntryInOrder) {
    PropertyBag bag;
    bag.WriteProperty("Text", bytes({0x41, 0x00, 0x42, 0x00}));
    Box box(bag);
    EXPECT_EQ(box.text->Text(), QStringLiteral("AB"));
    // The read defaults: no capture of Enter, no limit, flat and sunken.
    EXPECT_FALSE(box.text->CaptureEnter());
    EXPECT_EQ(box.text->MaxLength(), 0);
    EXPECT_EQ(box.text->BorderStyle(), 2);
    EXPECT_EQ(box.text->BackColor(), SystemColor(COLOR_WINDOW));
    EXPECT_EQ(box.text->BackRgb(), 0xFFFFFF);

    const PropertyBag out = box.text->WriteProperties();
    const QStringList expected{"Alignment", "Appearance", "BackColor", "BorderStyle", "CaptureEnter", "CaptureEsc",
                               "CaptureTab", "Enabled", "FileCodepage", "Font", "ForeColor", "HideSelection",
                               "Locked", "MaxLength", "MouseIcon", "MousePointer", "MultiLine", "PasswordChar",
                               "RightToLeft", "ScrollBars", "Text", "UseEvents"};
    EXPECT_EQ(out.Names(), expected);
    EXPECT_EQ(out.ReadProperty("Text").toByteArray(), bytes({0x41, 0x00, 0x42, 0x00}));

    // Colours reach the edit window, system colours resolved; the font too.
    box.text->setBackColor(static_cast<int32_t>(Rgb(1, 2, 3)));
    box.text->setForeColor(SystemColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(box.edit()->palette().color(QPalette::Base), QColor(1, 2, 3));
    EXPECT_EQ(box.edit()->palette().color(QPalette::Text), ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
    int fontChanges = 0;
    QObject::connect(box.text, &UniText::FontChanged, [&] { ++fontChanges; });
    box.text->setFontSize(12);
    EXPECT_EQ(fontChanges, 1);
    EXPECT_EQ(box.edit()->font().pixelSize(), FontPixelHeight(12, LogicalDpiY(box.text)));

    // What a box writes, another reads back the same.
    box.text->setText(QStringLiteral("x\u00e9\u4e2d"));
    box.text->setForeColor(0x0000FF);
    Box copy(box.text->WriteProperties());
    EXPECT_EQ(copy.text->Text(), QStringLiteral("x\u00e9\u4e2d"));
    EXPECT_EQ(copy.text->ForeColor(), 0x0000FF);
    EXPECT_EQ(copy.text->WriteProperties().Items().size(), 22u);
}

TEST_F(UniTextTest, NewControlTakesItsInitialValues) {
    QWidget window;
    auto* t = new UniText(&window);
    t->InitProperties();
    EXPECT_TRUE(t->CaptureEnter());
    EXPECT_EQ(t->MaxLength(), 0);
    EXPECT_EQ(t->ActiveCodepage(), kSystemAnsiCodePage);
    ASSERT_NE(t->hWnd(), nullptr);
}

TEST_F(UniTextTest, RecreationKeepsTextSelectionAndLosesUndoAndModified) {
    Box box;
    box.text->setText(QStringLiteral("hello world"));
    box.text->SetSel(0, 5);
    box.text->setSelText(QStringLiteral("HELLO"));
    box.text->SetSel(0, 5);
    box.text->setModified(true);
    ASSERT_TRUE(box.text->CanUndo());
    QPointer<QWidget> before = box.edit();

    box.text->setMultiLine(true);
    EXPECT_TRUE(before.isNull());
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(box.edit()), nullptr);
    EXPECT_EQ(box.text->Text(), QStringLiteral("HELLO world"));
    EXPECT_EQ(box.text->SelStart(), 0);
    EXPECT_EQ(box.text->SelLength(), 5);
    EXPECT_FALSE(box.text->CanUndo());
    EXPECT_FALSE(box.text->Modified());

    // A caret in the middle is carried too; the same value re-creates nothing.
    box.text->SetSel(2, 2);
    box.text->setLocked(true);
    EXPECT_EQ(box.text->SelStart(), 2);
    EXPECT_EQ(box.text->SelLength(), 0);
    QPointer<QWidget> locked = box.edit();
    box.text->setLocked(true);
    EXPECT_EQ(box.edit(), locked.data());
    // Appearance re-creates even when it does not change.
    box.text->setAppearance(0);
    EXPECT_TRUE(locked.isNull());
    EXPECT_EQ(box.text->Text(), QStringLiteral("HELLO world"));
}

TEST_F(UniTextTest, LineBreaksCountTwoUnitsAndGetLineCountsFromBothEnds) {
    Box box;
    box.text->setMultiLine(true);
    box.text->setText(QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nabcdef"));
    EXPECT_EQ(box.text->Text(), QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nabcdef"));
    EXPECT_EQ(box.text->Length(), 29);
    EXPECT_EQ(box.text->Lines(), 5);
    box.text->SetSel(5, 8);   // "two"
    EXPECT_EQ(box.text->SelText(), QStringLiteral("two"));
    EXPECT_EQ(box.text->Line(), 1);
    EXPECT_EQ(box.text->Line(1), 1);

    struct Case {
        int line, max;
        const char* expected;
    };
    const Case cases[] = {{1, 1024, "one"},  {0, 1024, "two"},  {-1, 1024, "four"}, {-4, 1024, "one"},
                          {5, 1024, "abcdef"}, {6, 1024, ""},   {-5, 1024, ""},     {5, 3, "abc"},
                          {1, 0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(box.text->GetLine(c.line, c.max), QString::fromLatin1(c.expected)) << c.line << "," << c.max;

    // A single-line box keeps CR LF as two characters of its one line.
    Box single;
    single.text->setText(QStringLiteral("a\r\nb"));
    EXPECT_EQ(single.text->Length(), 4);
    EXPECT_EQ(single.text->Lines(), 1);
    EXPECT_EQ(single.text->GetLine(1, 3), QStringLiteral("a\r\n"));
}

TEST_F(UniTextTest, MaxLengthZeroAndMinusOneMeanNoLimitAndTypingStopsAtTheLimit) {
    Box box;
    EXPECT_EQ(box.text->MaxLength(), 0);
    box.text->setMaxLength(0);
    EXPECT_EQ(box.text->MaxLength(), 0);
    box.text->setMaxLength(-1);
    EXPECT_EQ(box.text->MaxLength(), 0);
    box.text->setMaxLength(3);
    EXPECT_EQ(box.text->MaxLength(), 3);

    box.edit()->setFocus();
    QTest::keyClicks(box.edit(), QStringLiteral("abcdef"));
    EXPECT_EQ(box.text->Text(), QStringLiteral("abc"));
    // A longer text set whole is kept whole; typing still stops.
    box.text->setText(QStringLiteral("12345"));
    EXPECT_EQ(box.text->Text(), QStringLiteral("12345"));
    QTest::keyClick(box.edit(), Qt::Key_End);
    QTest::keyClick(box.edit(), Qt::Key_X);
    EXPECT_EQ(box.text->Text(), QStringLiteral("12345"));
    // The limit outlives a re-creation.
    box.text->setMultiLine(true);
    EXPECT_EQ(box.text->MaxLength(), 3);
    box.text->setText(QString());
    box.edit()->setFocus();
    QTest::keyClicks(box.edit(), QStringLiteral("wxyz"));
    EXPECT_EQ(box.text->Text(), QStringLiteral("wxy"));
}

TEST_F(UniTextTest, PasswordCharRecreatesOnlyBetweenEmptyAndSet) {
    Box box;
    box.text->setText(QStringLiteral("secret"));
    QPointer<QWidget> plain = box.edit();
    box.text->setPasswordChar(QStringLiteral("*"));
    QPointer<QWidget> star = box.edit();
    EXPECT_TRUE(plain.isNull());   // re-created
    auto* le = qobject_cast<QLineEdit*>(star);
    ASSERT_NE(le, nullptr);
    EXPECT_EQ(le->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box.text->Text(), QStringLiteral("secret"));

    box.text->setPasswordChar(QStringLiteral("#"));
    ASSERT_FALSE(star.isNull());
    EXPECT_EQ(box.edit(), star.data());
    EXPECT_EQ(star->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, star), static_cast<int>(u'#'));

    box.text->setPasswordChar(QString());
    EXPECT_TRUE(star.isNull());
    EXPECT_EQ(qobject_cast<QLineEdit*>(box.edit())->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(box.text->Text(), QStringLiteral("secret"));

    box.text->setPasswordChar(QStringLiteral("xy"));
    EXPECT_EQ(box.text->PasswordChar(), QStringLiteral("x"));
}

TEST_F(UniTextTest, SelTextReplacesOrInsertsAndCanBeUndone) {
    Box box;
    box.text->setText(QStringLiteral("abcd"));
    box.text->SetSel(2, 2);
    EXPECT_EQ(box.text->SelText(), QString());
    box.text->setSelText(QStringLiteral("XY"));
    EXPECT_EQ(box.text->Text(), QStringLiteral("abXYcd"));
    ASSERT_TRUE(box.text->CanUndo());
    box.text->Undo();
    EXPECT_EQ(box.text->Text(), QStringLiteral("abcd"));

    box.text->SetSel(1, 3);
    EXPECT_EQ(box.text->SelText(), QStringLiteral("bc"));
    box.text->setSelText(QStringLiteral("-"));
    EXPECT_EQ(box.text->Text(), QStringLiteral("a-d"));
    box.text->ClearUndo();
    EXPECT_FALSE(box.text->CanUndo());
    EXPECT_EQ(box.text->Text(), QStringLiteral("a-d"));

    // Alignment counts only in a multi-line box.
    box.text->setAlignment(2);
    EXPECT_EQ(box.text->Alignment(), 0);
    box.text->setMultiLine(true);
    box.text->setAlignment(2);
    EXPECT_EQ(box.text->Alignment(), 2);
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(box.edit())->document()->defaultTextOption().alignment(),
              Qt::AlignHCenter);
}

TEST_F(UniTextTest, TextSetBeforeTheWindowExistsIsShownByIt) {
    QWidget window;
    auto* t = new UniText(&window);
    t->setText(QStringLiteral("early"));
    EXPECT_EQ(t->hWnd(), nullptr);
    EXPECT_EQ(t->Text(), QStringLiteral("early"));
    EXPECT_EQ(t->Length(), 0);   // needs the window
    EXPECT_EQ(t->SelText(), QString());
    EXPECT_EQ(t->GetLine(1), QString());
    // Reading a stored set brings the window with the stored text.
    PropertyBag bag;
    bag.WriteProperty("Text", Utf16LeBytes(QStringLiteral("stored")));
    t->ReadProperties(bag);
    EXPECT_EQ(qobject_cast<QLineEdit*>(t->hWnd())->text(), QStringLiteral("stored"));
}

// --- files -------------------------------------------------------------------

TEST(UniTextFileTest, LooksLikeUtf8JudgesWholeSequencesOnly) {
    struct Case {
        QByteArray data;
        int limit;
        bool expected;
    };
    const Case cases[] = {
        {"plain ascii", 2048, false},
        {bytes({0xC3, 0xA9}), 2048, true},
        {bytes({0x80, 0x41}), 2048, false},
        {bytes({0xC0, 0x80}), 2048, true},                     // overlong but well built
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), 2048, true},   // five bytes
        {bytes({0xC3, 0x41}), 2048, false},
        {bytes({0xC3}), 2048, false},                          // cut by the end: not judged
        {bytes({0xFE, 0xFF, 0xC3, 0xA9}), 2048, true},         // FE and FF are passed over
        {bytes({0xC3, 0xA9}), 1, false},
        {bytes({0xC3, 0xA9}), -1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(LooksLikeUtf8(c.data, c.limit), c.expected) << c.data.toHex().toStdString();
    // Only the first 2048 bytes count.
    EXPECT_FALSE(LooksLikeUtf8(QByteArray(2048, 'a') + bytes({0xC3, 0xA9}), 2048));
}

TEST_F(UniTextTest, LoadFileRecognisesEveryMarkAndEncoding) {
    TempDir dir;
    struct Case {
        const char* name;
        QByteArray data;
        int ifNoMark;
        QString text;
        int bom;
    };
    const Case cases[] = {
        {"utf16le", bytes({0xFF, 0xFE, 0x41, 0x00}), 1, QStringLiteral("A"), 1200},
        {"utf16be", bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}), 1, QStringLiteral("AB"), 1201},
        {"mark only", bytes({0xFF, 0xFE}), 1, QStringLiteral("\u00ff\u00fe"), 0},
        {"utf32be astral", bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x01, 0xF6, 0x00}), 1, units({0xD83D, 0xDE00}),
         12001},
        {"utf32le ffff", bytes({0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}), 1, units({0xFFFF}), 12000},
        {"utf32le too high", bytes({0xFF, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x41, 0x00, 0x00, 0x00}), 1,
         QStringLiteral("A"), 12000},
        {"utf32 tail ignored", bytes({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x42}), 1, QStringLiteral("A"),
         12000},
        {"utf8 mark", bytes({0xEF, 0xBB, 0xBF, 0xC3, 0xA9}), 1, QStringLiteral("\u00e9"), 65001},
        {"utf7 mark", bytes({0x2B, 0x2F, 0x76, 0x38, 0x2D, 0x41}), 1, QStringLiteral("A"), 65000},
        {"utf7 other fifth byte", bytes({0x2B, 0x2F, 0x76, 0x38, 0x41, 0x42}), 1, QStringLiteral("+/v8AB"), 0},
        {"utf8 by its bytes", bytes({0xC3, 0xA9}), 1, QStringLiteral("\u00e9"), 1},
        {"code page asked", bytes({0xC3, 0xA9}), 0, QStringLiteral("\u00c3\u00a9"), 0},
        {"stray continuation", bytes({0x80, 0x41}), 1, QStringLiteral("\u20acA"), 0},
        {"ascii", QByteArray("abc\r\ndef"), 1, QStringLiteral("abc\r\ndef"), 0},
    };
    for (const Case& c : cases) {
        Box box;
        box.text->setMultiLine(true);
        const auto path = dir.path() / c.name;
        writeFile(path, c.data);
        ASSERT_TRUE(box.text->LoadFile(QString::fromStdString(path.string()), c.ifNoMark)) << c.name;
        EXPECT_EQ(box.text->Text(), c.text) << c.name;
        EXPECT_EQ(box.text->BOM(), c.bom) << c.name;
    }

    // UTF-8 beyond the first 2048 bytes goes by the code page.
    {
        Box box;
        const auto path = dir.path() / "late utf8";
        writeFile(path, QByteArray(2048, 'a') + bytes({0xC3, 0xA9}));
        ASSERT_TRUE(box.text->LoadFile(QString::fromStdString(path.string())));
        EXPECT_EQ(box.text->BOM(), 0);
        EXPECT_TRUE(box.text->Text().endsWith(QStringLiteral("\u00c3\u00a9")));
    }
    // An empty file empties the box and keeps BOM; a missing one changes nothing.
    {
        Box box;
        box.text->setText(QStringLiteral("keep"));
        box.text->setBOM(1201);
        const auto empty = dir.path() / "empty";
        writeFile(empty, QByteArray());
        EXPECT_FALSE(box.text->LoadFile(QString::fromStdString((dir.path() / "missing").string())));
        EXPECT_EQ(box.text->Text(), QStringLiteral("keep"));
        EXPECT_FALSE(box.text->LoadFile(QString()));
        EXPECT_TRUE(box.text->LoadFile(QString::fromStdString(empty.string())));
        EXPECT_EQ(box.text->Text(), QString());
        EXPECT_EQ(box.text->BOM(), 1201);
    }
    // A box with its own code page reads files without a mark with it.
    {
        Box box;
        box.text->setFileCodepage(1251);
        const auto path = dir.path() / "cyrillic";
        writeFile(path, bytes({0xC4, 0xE0}));
        ASSERT_TRUE(box.text->LoadFile(QString::fromStdString(path.string()), 0));
        EXPECT_EQ(box.text->Text(), QStringLiteral("\u0414\u0430"));
    }
}

TEST_F(UniTextTest, SaveFileWritesEveryEncodingExactly) {
    TempDir dir;
    struct Case {
        int code;
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {12000, QStringLiteral("A"), bytes({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00})},
        {12001, QStringLiteral("A"), bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x41})},
        {1200, QStringLiteral("A"), bytes({0xFF, 0xFE, 0x41, 0x00})},
        {1201, QStringLiteral("A"), bytes({0xFE, 0xFF, 0x00, 0x41})},
        {65001, QStringLiteral("A"), bytes({0xEF, 0xBB, 0xBF, 0x41})},
        {1, QStringLiteral("\u00e9"), bytes({0xC3, 0xA9})},
        {0, QStringLiteral("\u00e9\u20ac\u4e2d"), bytes({0xE9, 0x80, 0x3F})},
        {65000, QStringLiteral("A"), QByteArray("+/v8-A")},
        {12000, units({0x41, 0xD800, 0x42, 0x43}),
         bytes({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x43, 0x00, 0x00, 0x00})},
        {12001, units({0xD83D, 0xDE00}), bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x01, 0xF6, 0x00})},
    };
    for (const Case& c : cases) {
        Box box;
        box.text->setText(c.text);
        const auto path = dir.path() / ("out" + std::to_string(c.code));
        ASSERT_TRUE(box.text->SaveFile(QString::fromStdString(path.string()), c.code)) << c.code;
        EXPECT_EQ(readFile(path).toHex().toStdString(), c.expected.toHex().toStdString()) << c.code;
        EXPECT_EQ(box.text->BOM(), c.code);

        // And it reads back as it was written (UTF-7 and the code page aside).
        if (c.code == 65000 || c.code == 0 || c.text.contains(QChar(0xD800))) continue;
        Box back;
        ASSERT_TRUE(back.text->LoadFile(QString::fromStdString(path.string())));
        EXPECT_EQ(back.text->Text(), c.text) << c.code;
    }
}

TEST_F(UniTextTest, SaveFileNeverHarmsAFileItDoesNotWrite) {
    TempDir dir;
    const auto existing = dir.path() / "existing.txt";
    writeFile(existing, QByteArray("old content"));
    Box box;
    box.text->setText(QStringLiteral("new"));
    box.text->setBOM(5);
    const QString name = QString::fromStdString(existing.string());

    EXPECT_FALSE(box.text->SaveFile(name, 1, false));
    EXPECT_EQ(readFile(existing), QByteArray("old content"));
    // An encoding outside the table writes nothing and leaves the file alone.
    EXPECT_FALSE(box.text->SaveFile(name, 7));
    EXPECT_EQ(readFile(existing), QByteArray("old content"));
    EXPECT_EQ(box.text->BOM(), 5);
    // An empty box does not create the file.
    Box empty;
    const auto none = dir.path() / "none.txt";
    EXPECT_FALSE(empty.text->SaveFile(QString::fromStdString(none.string())));
    EXPECT_FALSE(std::filesystem::exists(none));
    EXPECT_FALSE(box.text->SaveFile(QString()));
    EXPECT_FALSE(box.text->SaveFile(QString::fromStdString((dir.path() / "no/such/dir.txt").string())));

    EXPECT_TRUE(box.text->SaveFile(name));
    EXPECT_EQ(readFile(existing), QByteArray("new"));
    // A name that differs only in case finds the existing file.
    EXPECT_TRUE(box.text->SaveFile(QString::fromStdString((dir.path() / "EXISTING.TXT").string()), 65001));
    EXPECT_EQ(readFile(existing), QByteArray("\xEF\xBB\xBFnew"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "EXISTING.TXT"));
}

// --- keys ----------------------------------------------------------------------

TEST_F(UniTextTest, KeyPressCanKeepACharacterOutButNotChangeIt) {
    Box box;
    box.edit()->setFocus();
    std::vector<int> downs, presses, ups;
    QObject::connect(box.text, &UniText::KeyDown, [&](int16_t& k, int) { downs.push_back(k); });
    QObject::connect(box.text, &UniText::KeyUp, [&](int16_t& k, int) { ups.push_back(k); });
    QObject::connect(box.text, &UniText::KeyPress, [&](int16_t& a) {
        presses.push_back(a);
        if (a == 'b') a = 0;
        if (a == 'c') a = 'Z';
    });
    QTest::keyClicks(box.edit(), QStringLiteral("abc"));
    EXPECT_EQ(box.text->Text(), QStringLiteral("ac"));
    EXPECT_EQ(downs, (std::vector<int>{'A', 'B', 'C'}));
    EXPECT_EQ(presses, (std::vector<int>{'a', 'b', 'c'}));
    EXPECT_EQ(ups, (std::vector<int>{'A', 'B', 'C'}));

    // A zeroed key-down stops the key's own effect, not its character.
    QObject::disconnect(box.text, &UniText::KeyPress, nullptr, nullptr);
    QObject::connect(box.text, &UniText::KeyDown, [&](int16_t& k, int) {
        if (k == 'Q' || k == VK_LEFT) k = 0;
    });
    QTest::keyClick(box.edit(), Qt::Key_Q);
    EXPECT_EQ(box.text->Text(), QStringLiteral("acq"));
    QTest::keyClick(box.edit(), Qt::Key_Left);
    EXPECT_EQ(box.text->SelStart(), 3);
}

TEST_F(UniTextTest, CapturedEnterInsertsCrLfAsKeyPressDecides) {
    Box box;
    box.text->setCaptureEnter(true);
    box.edit()->setFocus();
    std::vector<std::string> order;
    int16_t replaceWith = 13;
    QObject::connect(box.text, &UniText::KeyDown, [&](int16_t& k, int) { order.push_back("down" + std::to_string(k)); });
    QObject::connect(box.text, &UniText::KeyPress, [&](int16_t& a) {
        order.push_back("press" + std::to_string(a));
        a = replaceWith;
    });
    QObject::connect(box.text, &UniText::Change, [&] { order.push_back("change"); });
    QObject::connect(box.text, &UniText::KeyUp, [&](int16_t& k, int) { order.push_back("up" + std::to_string(k)); });

    box.text->setText(QStringLiteral("ab"));
    box.text->SetSel(1, 1);
    order.clear();
    QTest::keyClick(box.edit(), Qt::Key_Return);
    EXPECT_EQ(box.text->Text(), QStringLiteral("a\r\nb"));
    EXPECT_EQ(order, (std::vector<std::string>{"down13", "press13", "change", "up13"}));

    replaceWith = 65;
    QTest::keyClick(box.edit(), Qt::Key_Return);
    EXPECT_EQ(box.text->Text(), QStringLiteral("a\r\nAb"));
    replaceWith = 0;
    QTest::keyClick(box.edit(), Qt::Key_Return);
    EXPECT_EQ(box.text->Text(), QStringLiteral("a\r\nAb"));

    // A zeroed key-down keeps the key from the edit window, not the new line.
    replaceWith = 13;
    auto zero = QObject::connect(box.text, &UniText::KeyDown, [&](int16_t& k, int) { k = 0; });
    box.text->setText(QStringLiteral("ab"));
    box.text->SetSel(2, 2);
    QTest::keyClick(box.edit(), Qt::Key_Return);
    EXPECT_EQ(box.text->Text(), QStringLiteral("ab\r\n"));
    QObject::disconnect(zero);

    // In a multi-line box the new line is a line of its own.
    box.text->setMultiLine(true);
    box.text->setText(QStringLiteral("xy"));
    box.text->SetSel(1, 1);
    replaceWith = 13;
    box.edit()->setFocus();
    QTest::keyClick(box.edit(), Qt::Key_Return);
    EXPECT_EQ(box.text->Text(), QStringLiteral("x\r\ny"));
    EXPECT_EQ(box.text->Lines(), 2);
    EXPECT_EQ(box.text->SelStart(), 3);
}

TEST_F(UniTextTest, WithoutEventsOnlyKeyUpAndScrollStillCome) {
    Box box;
    box.text->setMultiLine(true);
    box.text->setScrollBars(3);
    box.text->setUseEvents(false);
    box.edit()->setFocus();
    int downs = 0, presses = 0, ups = 0, changes = 0;
    std::vector<int> scrolls;
    QObject::connect(box.text, &UniText::KeyDown, [&](int16_t&, int) { ++downs; });
    QObject::connect(box.text, &UniText::KeyPress, [&](int16_t&) { ++presses; });
    QObject::connect(box.text, &UniText::KeyUp, [&](int16_t&, int) { ++ups; });
    QObject::connect(box.text, &UniText::Change, [&] { ++changes; });
    QObject::connect(box.text, &UniText::Scroll, [&](int d) { scrolls.push_back(d); });
    QTest::keyClicks(box.edit(), QStringLiteral("ab"));
    EXPECT_EQ(box.text->Text(), QStringLiteral("ab"));
    EXPECT_EQ(downs + presses + changes, 0);
    EXPECT_EQ(ups, 2);

    QString many;
    for (int i = 0; i < 60; ++i) many += QStringLiteral("line %1 with some words to be long enough\r\n").arg(i);
    box.text->setText(many);
    box.text->setScrollVertical(10);
    EXPECT_EQ(box.text->ScrollVertical(), 10);
    box.text->setScrollVertical(40000);
    box.text->setScrollHorizontal(-1);
    EXPECT_EQ(scrolls, std::vector<int>{2});
    // The scroll positions outlive a re-creation.
    box.text->setRightToLeft(true);
    EXPECT_EQ(box.text->ScrollVertical(), 10);
    box.text->setScrollBars(1);
    box.text->setScrollVertical(5);
    EXPECT_EQ(box.text->ScrollVertical(), 0);
}

TEST_F(UniTextTest, FlatBorderIsDrawnAroundTheInsetEditWindow) {
    for (int style : {1, 2}) {
        PropertyBag bag;
        bag.WriteProperty("BorderStyle", style);
        Box box(bag);
        EXPECT_EQ(box.edit()->geometry(), QRect(style, style, 200 - 2 * style, 60 - 2 * style));
        const QImage img = box.text->grab().toImage();
        EXPECT_EQ(img.pixelColor(0, 0), ToQColor(GetSysColor(COLOR_BTNSHADOW))) << style;
        EXPECT_EQ(img.pixelColor(199, 59), ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT))) << style;
        if (style == 2) { EXPECT_EQ(img.pixelColor(1, 1), ToQColor(GetSysColor(COLOR_3DDKSHADOW))); }
    }
    // The selection of an unfocused box shows only when HideSelection is off.
    Box sel;
    EXPECT_EQ(sel.edit()->palette().color(QPalette::Inactive, QPalette::Highlight),
              ToQColor(GetSysColor(COLOR_WINDOW)));
    sel.text->setHideSelection(false);
    EXPECT_NE(sel.edit()->palette().color(QPalette::Inactive, QPalette::Highlight),
              ToQColor(GetSysColor(COLOR_WINDOW)));

    PropertyBag none;
    none.WriteProperty("BorderStyle", 0);
    Box box(none);
    EXPECT_EQ(box.edit()->geometry(), QRect(0, 0, 200, 60));
}

TEST_F(UniTextTest, LockedDropsTypingWhileArrowsMove) {
    Box box;
    box.text->setText(QStringLiteral("abc"));
    box.text->setLocked(true);
    box.edit()->setFocus();
    box.text->SetSel(3, 3);
    int downs = 0;
    QObject::connect(box.text, &UniText::KeyDown, [&](int16_t&, int) { ++downs; });
    QTest::keyClick(box.edit(), Qt::Key_Backspace);
    QTest::keyClick(box.edit(), Qt::Key_Delete);
    QTest::keyClick(box.edit(), Qt::Key_X);
    EXPECT_EQ(box.text->Text(), QStringLiteral("abc"));
    EXPECT_EQ(downs, 0);
    QTest::keyClick(box.edit(), Qt::Key_Left);
    QTest::keyClick(box.edit(), Qt::Key_Left);
    EXPECT_EQ(box.text->SelStart(), 1);
    EXPECT_EQ(downs, 2);
}

TEST_F(UniTextTest, ContextMenuCanBeCancelled) {
    Box box;
    bool cancel = true;
    int raised = 0;
    QObject::connect(box.text, &UniText::ContextMenu, [&](bool& c) {
        ++raised;
        c = cancel;
    });
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), box.edit()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box.edit(), &ev);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(ev.isAccepted());
}

TEST_F(UniTextTest, MouseEventsComeInTheirOrderAndClickNeedsAMoveFirst) {
    Box box;
    std::vector<std::string> order;
    QObject::connect(box.text, &UniText::MouseEnter, [&] { order.push_back("enter"); });
    QObject::connect(box.text, &UniText::MouseDown,
                     [&](int& b, int, float&, float&) { order.push_back("down" + std::to_string(b)); });
    QObject::connect(box.text, &UniText::MouseUp,
                     [&](int& b, int, float&, float&) { order.push_back("up" + std::to_string(b)); });
    QObject::connect(box.text, &UniText::Click, [&](int& b) { order.push_back("click" + std::to_string(b)); });
    QTest::mouseClick(box.edit(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(order, (std::vector<std::string>{"down1", "up0"}));
    order.clear();
    QTest::mouseMove(box.edit(), QPoint(6, 6));
    ASSERT_TRUE(velmora::vtest::WaitUntil([&] { return box.text->MouseOver(); }));
    QTest::mouseClick(box.edit(), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(order, (std::vector<std::string>{"enter", "down1", "up0", "click1"}));
}

// --- the instances -----------------------------------------------------------------

TEST_F(UniTextTest, TheNineInstancesAreSetUpFromTheirStoredSets) {
    const QStringList names = UniTextInstanceNames();
    ASSERT_EQ(names.size(), 9);
    for (const QString& name : names) {
        QWidget window;
        auto* t = new UniText(&window);
        ASSERT_TRUE(SetUpUniText(*t, name)) << name.toStdString();
        EXPECT_EQ(t->WriteProperties().Names(), StoredUniTextProperties(name).Names());
        EXPECT_FALSE(t->CaptureEnter());
        EXPECT_EQ(t->MaxLength(), 0);
        EXPECT_TRUE(t->Font().bold);
        EXPECT_EQ(t->Appearance(), 0);
        EXPECT_FALSE(t->MultiLine());
        const bool modForm = name.startsWith(QLatin1String("ModForm."));
        EXPECT_EQ(t->BorderStyle(), modForm ? 1 : 2) << name.toStdString();
        const char* face = name == QLatin1String("NameForm.NameOrIDTextN") ? "MS Sans Serif" : "Arial";
        EXPECT_EQ(t->FontName(), QString::fromLatin1(face));
        EXPECT_DOUBLE_EQ(t->FontSize(), modForm ? 9.75 : 8.25);
        // The edit window shows the font at its pixel height.
        const QFont f = t->hWnd()->font();
        EXPECT_EQ(f.pixelSize(), FontPixelHeight(t->FontSize(), LogicalDpiY(t)));
        EXPECT_EQ(f.weight(), QFont::Bold);
    }
    QWidget window;
    auto* t = new UniText(&window);
    EXPECT_FALSE(SetUpUniText(*t, QStringLiteral("NameForm.Nothing")));
    EXPECT_EQ(t->hWnd(), nullptr);
}
