#include "mainwindow/dirform.h"

#include <QLabel>

#include <climits>

#include "core/names.h"
#include "core/settings.h"
#include "core/state.h"
#include "mainwindow/wrapping_check_box.h"
#include "platform/qt/qthost.h"

namespace velmora {

using host::fromQ;
using host::toQ;

namespace {

// A label of the designed place, word-wrapped in the room left of the
// directory boxes (two lines fit before the next box).
QLabel* label(const char* text, int x, int y, int width, int height, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(x, y, width, height);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLineEdit* directoryBox(int y, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(INT_MAX);
    e->setGeometry(136, y, 401, 21);
    return e;
}

}  // namespace

DirForm::DirForm() {
    setWindowTitle(QStringLiteral("Directories"));
    // Left of the boxes at 136 and above the next row 40 pixels down.
    constexpr int labelWidth = 108, labelHeight = 38;
    label("Names data file Names.txt", 24, 24, labelWidth, labelHeight, this);
    NamesText = directoryBox(24, this);
    label("Measurement data file Log.txt", 24, 64, labelWidth, labelHeight, this);
    LogText = directoryBox(64, this);
    label("Report .txt files", 24, 104, labelWidth, labelHeight, this);
    ReportTxtText = directoryBox(104, this);
    label("Report .csv  files", 24, 144, labelWidth, labelHeight, this);
    ReportCSVText = directoryBox(144, this);
    label("Normally these are left blank to use the local directory on this computer.", 328, 176, 209, 48, this);
    // The check boxes wrap their captions: the second one ends before OK.
    LockLogCheck = new WrappingCheckBox(QStringLiteral("Lock Log.txt file access when writing"), this);
    LockLogCheck->setGeometry(24, 176, 296, 44);
    LockNamesCheck = new WrappingCheckBox(QStringLiteral("Lock Names.txt file access when writing"), this);
    LockNamesCheck->setGeometry(24, 224, 192, 44);
    OKBut = new QPushButton(QStringLiteral("OK"), this);
    OKBut->setGeometry(224, 232, 81, 25);
    CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBut->setGeometry(312, 232, 81, 25);
    setFixedSize(555, 272);

    QWidget* order[] = {NamesText, LogText, ReportTxtText, ReportCSVText, OKBut, CancelBut, LockLogCheck, LockNamesCheck};
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    setCancelButton(CancelBut);
    connect(OKBut, &QPushButton::clicked, this, [this] { OKBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
}

void DirForm::Form_Load() {
    DirFormValues v = LoadDirForm(G(), G().AppDirectory);
    QLineEdit* boxes[] = {NamesText, LogText, ReportTxtText, ReportCSVText};
    for (std::size_t i = 0; i < 4; ++i) boxes[i]->setText(toQ(v.directories[i]));
    LockLogCheck->setChecked(v.lockLog);
    LockNamesCheck->setChecked(v.lockNames);
}

void DirForm::OKBut_Click() {
    DirFormValues v;
    QLineEdit* boxes[] = {NamesText, LogText, ReportTxtText, ReportCSVText};
    for (std::size_t i = 0; i < 4; ++i) v.directories[i] = fromQ(boxes[i]->text());
    v.lockLog = LockLogCheck->isChecked();
    v.lockNames = LockNamesCheck->isChecked();
    ApplyDirFormOk(v, G(), [](const std::string& t) { return RemoveCommas(t); });
    WriteSettingsFile();
    LoadSettings();
    ReadNamesFile();
    qtwin::Unload<DirForm>();
}

void DirForm::CancelBut_Click() { qtwin::Unload<DirForm>(); }

}  // namespace velmora
