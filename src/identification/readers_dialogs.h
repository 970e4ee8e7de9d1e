// The settings dialogs of the identification: SelConfigForm chooses the
// reader type, the identification mode and the station options;
// ConFigReaderForm, opened from it, edits the chosen reader's parameters
// (port, bit window, character cut, badge length). Both change the settings
// in memory; the Setup command that opened them writes VELMORA.INI.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/qt/window.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmora {

// --- reader parameters, apart from the window ---------------------------------

enum class UseChars { All, First, Middle, Last };
enum class SkipFrom { None, First, Last };

struct ReaderParamValues {
    UseChars use = UseChars::All;
    SkipFrom skip = SkipFrom::None;
    std::string useCount, skipCount;                 // absolute values as shown
    std::string proxPort, proxSkipBits, proxMiddleBits;
    std::string charsInCard;                         // BadgeCharacterMask as stored
};

ReaderParamValues LoadReaderParamValues();
// Stores the values of OK; true when the reader port is now the meter's.
bool ApplyReaderParamValues(const ReaderParamValues& values);

// Which groups the reader type shows.
struct ReaderParamGroups {
    bool hid, barCode, port;
};
ReaderParamGroups ReaderParamGroupsOf(int barCodeFlag);

class ConFigReaderForm : public qtwin::Form<ConFigReaderForm> {
public:
    ConFigReaderForm();
    void Form_Load();
    void OKBut_Click();
    void CancelBut_Click();
    void OptionAll_Click();
    void OptionFirst_Click();
    void OptionMiddle_Click();
    void OptionLast_Click();
    void DisableSkipChars();
    void EnableSkipChars();

    QGroupBox* HidFrame;
    QLineEdit* ProxSkipCharsTextBox;
    QLineEdit* ProxUseMiddleCharsTextBox;
    QGroupBox* BarCodeFrame;
    QGroupBox* SkipCharsFrame;
    QRadioButton* SkipOptionFirst;
    QRadioButton* SkipOptionLast;
    QLineEdit* SkipCharsTextBox;
    QGroupBox* UseCharsFrame;
    QRadioButton* OptionAll;
    QRadioButton* OptionFirst;
    QRadioButton* OptionMiddle;
    QRadioButton* OptionLast;
    QLineEdit* UseLastCharsTextBox;
    QLineEdit* CharsInCard;
    QLabel* ReaderPortLabel;
    QLineEdit* ProxComPortTextBox;
    QPushButton* OKBut;
    QPushButton* CancelBut;
};

// --- employee selection and test configuration ------------------------------------

class SelConfigForm : public qtwin::Form<SelConfigForm> {
public:
    SelConfigForm();
    void Form_Load();
    void OKBut_Click();
    void CancelBut_Click();
    void HelpBut_Click();
    void EditReaderBut1_Click();
    void Option_Click(int barCodeFlag);  // Option1_Click .. Option7_Click
    void Form_DblClick();
    // The identification modes 1 to 3 are offered once the background has
    // been double-clicked, and from then on at every opening in this run.
    static bool& IdentifyModesOffered();

    QGroupBox* Frame1;
    std::array<QRadioButton*, 7> Option;  // Option1 .. Option7: BarCodeFlag 0 .. 6
    QPushButton* EditReaderBut1;
    QPushButton* HelpBut;
    std::array<QRadioButton*, 5> Identify;
    QCheckBox* NoNumbersCheck1;
    QCheckBox* NoMonitorCheckBox1;
    QCheckBox* NoKeyboardCheckBox1;
    QCheckBox* EmployeeSelfChangeCheck1;
    QCheckBox* ShowNonRequiredStrapCheck1;
    QCheckBox* ShowLastPersonCheck1;
    QCheckBox* TestPasswordCheck1;
    QCheckBox* SharedComPortCheck1;
    QCheckBox* BlinkIfOkToTestCheck1;
    QPushButton* OKBut;
    QPushButton* CancelBut;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The reader help in the text viewer; the main window installs it.
void SetReaderHelpShower(std::function<void()> shower);

// The Setup command "Employee selection Configuration": when the
// administrator password is accepted, shows SelConfigForm modally, writes
// the settings file whatever the outcome, lets pending events run for about
// 0.6 seconds, then runs `afterwards` (the main window lays its screen out
// again and opens the card-reader port for the serial readers).
void RunSelectionConfiguration(const std::function<bool()>& checkPassWord, const std::function<void()>& afterwards);

}  // namespace velmora
