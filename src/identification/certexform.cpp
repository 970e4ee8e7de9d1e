/*
 * Carries the certification settings from the shared state into a modal dialog and back, with a
 * plain value struct between the two so that parsing and storing need no window. Loading the form
 * fills the boxes from that struct. OK gathers the boxes into a new one and hands it to
 * ApplyCertExValues, which either stores it or reports a problem and leaves the dialog open.
 * Accepted values change memory first; the settings file is written after the dialog has closed.
 */
#include "identification/certexform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/credentials.h"
#include "core/formatting.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"

namespace velmora {

using host::fromQ;
using host::toQ;

CertExValues LoadCertExValues() {
    const auto& g = G();
    CertExValues v;
    v.warningDays = std::to_string(g.CertWarningDays);
    v.intervalDays = std::to_string(g.CertWarningIntervalDays);
    // A stored code other than 1 or 2 is shown as 0, so a 7 opens as "always allow", and OK then
    // stores 0.
    v.access = (g.CertExpiredAccess == 1 || g.CertExpiredAccess == 2) ? g.CertExpiredAccess : 0;
    v.trainingPath = g.TrainingDataBasePath;
    v.retrainingMonths = std::to_string(g.TrainingIntervalMonths);
    return v;
}

// Strict on purpose of range: blanks at the ends go, one sign may lead, and the rest must be
// digits. "30", " +7 " and "-1" pass; "7.5", "-" and "40000" give nullopt.
std::optional<int16_t> ParseWholeSettingNumber(const std::string& text) {
    const std::string t = Trim(text);
    // Twelve characters cannot overflow strtoll, so the range check below sees the true value. The
    // limit counts leading zeros too.
    if (t.empty() || t.size() > 12) return std::nullopt;
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    for (std::size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
    const long long value = std::strtoll(t.c_str(), nullptr, 10);
    if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
    return static_cast<int16_t>(value);
}

bool ApplyCertExValues(const CertExValues& v, std::string* problem) {
    const auto days = ParseWholeSettingNumber(v.warningDays);
    const auto interval = ParseWholeSettingNumber(v.intervalDays);
    // Both day boxes are parsed before the first assignment, which is what leaves the state
    // untouched on failure. If both are wrong, the message names the warning days.
    if (!days || !interval) {
        if (problem)
            *problem = std::string("Please enter the ") + (!days ? "warning days" : "warning interval") +
                       " as a whole number from -32768 to 32767.";
        return false;
    }
    auto& g = G();
    g.CertWarningDays = *days;
    g.CertWarningIntervalDays = *interval;
    // An empty box keeps the stored hash, so the other settings can be changed without typing the
    // password again.
    if (!v.password.empty()) g.CertExpiredPassword = HashTypedPassword(v.password);
    g.CertExpiredAccess = (v.access == 1 || v.access == 2) ? v.access : 0;
    g.TrainingDataBasePath = v.trainingPath;
    // The months are read leniently, unlike the days: this box cannot make OK fail. A value of 6.9
    // is cut to 6. The clamp must come before the cast, because converting a double outside the
    // int32 range is undefined.
    const double months = std::trunc(LeadingNumberValue(v.retrainingMonths));
    g.TrainingIntervalMonths =
        static_cast<int32_t>(std::clamp(months, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    return true;
}

namespace {

// The parent widget owns the label and deletes it, so the caller may drop the pointer.
QLabel* wrappedLabel(const char* text, int x, int y, int w, int h, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(x, y, w, h);
    l->setWordWrap(true);
    return l;
}

QLineEdit* box(int x, int y, int w, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    // Lifts the 32767 character default of QLineEdit, which would cut longer text.
    e->setMaxLength(INT_MAX);
    e->setGeometry(x, y, w, 21);
    return e;
}

}  // namespace

// The form is the parent of its controls, so Qt deletes them with it. The three radio buttons
// share that parent and are therefore exclusive: checking one clears the others. The order of
// creation is also the default tab order.
CertExForm::CertExForm() {
    setWindowTitle(QStringLiteral("Certificatiion Expiration Notification Configuration"));
    CertExEdit1 = box(16, 16, 57, this);
    wrappedLabel("Days before the certification expiration date to give a warning notice . Set to -1 to disable.  "
                 "Set to 30 for a 1 month advance notification.",
                 88, 12, 420, 34, this);
    CertExEdit2 = box(16, 60, 57, this);
    wrappedLabel("Interval of days before repeating the warning notice.  Set to 7 to be reminded every week.  Set to 0 "
                 "to be reminded each time logged in.",
                 88, 56, 420, 34, this);
    CertExRadio3 = new QRadioButton(QStringLiteral("Always allow access to expired certificate users (default)."), this);
    CertExRadio3->setGeometry(16, 104, 490, 21);
    CertExRadio1 = new QRadioButton(QStringLiteral("Never allow access to expired certificate users."), this);
    CertExRadio1->setGeometry(16, 128, 490, 21);
    CertExRadio2 = new QRadioButton(
        QStringLiteral("Allow Expired Certificate users entry with this password (requires keyboard)."), this);
    CertExRadio2->setGeometry(16, 152, 490, 21);
    CertExEdit3 = box(40, 176, 200, this);
    CertExEdit3->setEchoMode(QLineEdit::Password);
    wrappedLabel("Certification training data base file path", 16, 212, 490, 17, this);
    DataBaseFilePathEdit = box(16, 232, 490, this);
    RetrainingIntervalMonthsEdit = box(16, 268, 57, this);
    wrappedLabel("Interval of months before retraining is again required.", 88, 270, 420, 17, this);
    CertExOKBut = new QPushButton(QStringLiteral("OK"), this);
    CertExOKBut->setGeometry(152, 308, 97, 27);
    CertExCancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    CertExCancelBut->setGeometry(272, 308, 97, 27);
    setFixedSize(524, 352);
    setCancelButton(CertExCancelBut);
    connect(CertExOKBut, &QPushButton::clicked, this, [this] { CertExOKBut_Click(); });
    connect(CertExCancelBut, &QPushButton::clicked, this, [this] { CertExCancelBut_Click(); });
}

void CertExForm::Form_Load() {
    const CertExValues v = LoadCertExValues();
    CertExEdit1->setText(toQ(v.warningDays));
    CertExEdit2->setText(toQ(v.intervalDays));
    CertExEdit3->clear();  // the stored password is kept hashed and never shown
    // The default is checked first and then replaced for codes 1 and 2, so one button is checked
    // whatever was stored.
    CertExRadio3->setChecked(true);
    if (v.access == 1) CertExRadio1->setChecked(true);
    if (v.access == 2) CertExRadio2->setChecked(true);
    DataBaseFilePathEdit->setText(toQ(v.trainingPath));
    RetrainingIntervalMonthsEdit->setText(toQ(v.retrainingMonths));
}

void CertExForm::CertExOKBut_Click() {
    CertExValues v;
    v.warningDays = fromQ(CertExEdit1->text());
    v.intervalDays = fromQ(CertExEdit2->text());
    v.password = fromQ(CertExEdit3->text());
    // With neither of these two checked the code is 0, which stands for CertExRadio3.
    v.access = CertExRadio1->isChecked() ? 1 : CertExRadio2->isChecked() ? 2 : 0;
    v.trainingPath = fromQ(DataBaseFilePathEdit->text());
    v.retrainingMonths = fromQ(RetrainingIntervalMonthsEdit->text());
    std::string problem;
    if (!ApplyCertExValues(v, &problem)) {
        host::Ask(problem, "Certification Configuration", host::Buttons::Ok);
        return;  // the dialog stays open
    }
    qtwin::Unload<CertExForm>();
}

void CertExForm::CertExCancelBut_Click() { qtwin::Unload<CertExForm>(); }

void RunCertificationConfiguration(const std::function<bool()>& checkPassWord) {
    if (!checkPassWord()) return;
    qtwin::ShowModal(qtwin::Instance<CertExForm>());
    // The button handlers unload the form themselves; this covers a dialog that ended while still
    // loaded.
    if (qtwin::IsLoaded<CertExForm>()) qtwin::Unload<CertExForm>();
    // While SettingsLoaded is 0 this writes nothing, and the new values then last in memory only.
    WriteSettingsFile();
}

}  // namespace velmora
