// CertExForm, the certification settings: the warning days and their repeat
// interval, the access policy for expired certificates with its password,
// and the training data base path and retraining interval of the training
// report. Opened by the Setup command "Certification Configuration".
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/qt/window.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmora {

// What the dialog shows and takes back, apart from the windows.
struct CertExValues {
    std::string warningDays;
    std::string intervalDays;
    int16_t access = 0;  // 0 always, 1 never, 2 with the password
    std::string password;  // typed; empty keeps the stored one
    std::string trainingPath;
    std::string retrainingMonths;
};

// The values the dialog opens with; the password box starts empty.
CertExValues LoadCertExValues();

// A whole number from -32768 to 32767 written in a box (blanks around it
// allowed).
std::optional<int16_t> ParseWholeSettingNumber(const std::string& text);

// Stores the values of OK. False, with nothing stored, when a day box holds
// no whole number in range; `problem` then says which.
bool ApplyCertExValues(const CertExValues& values, std::string* problem = nullptr);

class CertExForm : public qtwin::Form<CertExForm> {
public:
    CertExForm();
    void Form_Load();
    void CertExOKBut_Click();
    void CertExCancelBut_Click();

    QLineEdit* CertExEdit1;
    QLineEdit* CertExEdit2;
    QRadioButton* CertExRadio3;
    QRadioButton* CertExRadio1;
    QRadioButton* CertExRadio2;
    QLineEdit* CertExEdit3;
    QLineEdit* DataBaseFilePathEdit;
    QLineEdit* RetrainingIntervalMonthsEdit;
    QPushButton* CertExOKBut;
    QPushButton* CertExCancelBut;
};

// The Setup command "Certification Configuration": when the administrator
// password is accepted, shows CertExForm modally and then writes the
// settings file, whichever button closed the dialog.
void RunCertificationConfiguration(const std::function<bool()>& checkPassWord);

}  // namespace velmora
