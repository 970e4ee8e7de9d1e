// UnKnowFo, the unknown-ID settings: how badges that are not in the
// employee table are enrolled (AddUnknownIdMode), the work group, default
// limits and required straps of a new employee, and the message shown when
// an ID is not found. Opened by the Setup command "Unknown ID Configuration".
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "platform/qt/window.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

namespace controls {
class UniText;
}

// What the dialog shows and takes back, apart from the windows.
struct UnknownIdValues {
    bool allow = false;        // bit 1: unrecognised IDs may be added
    bool askName = false;      // bit 2: ask the new holder's name
    bool nameChange = false;   // bit 4: allow a name change on old badges
    bool badgeChange = false;  // bit 8: move a new badge to a name in use
    std::string workGroup;
    std::string wristLo, wristHi, footLo, footHi;  // as the boxes show them
    bool wristRequired = false, footRequired = false;
    std::string message;  // the not-found message as shown
};

// The values the dialog opens with.
UnknownIdValues LoadUnknownIdValues();

// A limit as its box shows it: the shortest decimal text of the number;
// "DipSw" for 0 or less (the meter decides); "Exempt" for a maximum above
// 1000.
std::string LimitBoxText(float value, bool maximum);

// Stores the values of OK, `loaded` being what the dialog opened with: the
// mode from the boxes (bit 1 forced on, with its message, when another bit
// is set), the work group without commas, the message only when it was
// edited (commas replaced, with their message), each limit from its box (a
// number, else -1; a maximum still reading "Exempt" as loaded keeps its
// stored value), the required straps.
void ApplyUnknownIdValues(const UnknownIdValues& shown, const UnknownIdValues& loaded);

inline constexpr const char* AllowUnknownIdsMessage =
    " You must have AllowUnrecognizedIDs checked if any others are checked.";
inline constexpr const char* CommaInUnknownIdMessage = "Sorry, commas are not allowed in the unknown id message.";

class UnKnowFo : public qtwin::Form<UnKnowFo> {
public:
    UnKnowFo();
    void Form_Load();
    void OkBut_Click();
    void CancelBut_Click();

    QCheckBox* EnableUnkownCheck1;
    QCheckBox* AskNameCheck1;
    QCheckBox* AllowNameChangeCheck1;
    QCheckBox* AllowIdChangeOnNameCheck1;
    QLineEdit* WorkGroupText;
    QGroupBox* DefaultsFrame;
    QLineEdit* WristLoText;
    QLineEdit* WristHiText;
    QLineEdit* FootLoText;
    QLineEdit* FootHiText;
    QCheckBox* WristCheck1;
    QCheckBox* FootCheck1;
    controls::UniText* UnknownIDmessageText;
    QPushButton* OkBut;
    QPushButton* CancelBut;

    // The values, the unknown-ID message among them, as the dialog showed
    // them when it was loaded.
    UnknownIdValues Loaded;
};

// The Setup command "Unknown ID Configuration" (the table has asked the
// administrator password): shows UnKnowFo modally; whichever button closed
// it, writes the settings file, ends simulation and lays the main screen
// out again.
void UnknownIdConfigurationCommand();

// The main screen laid out again for the settings in force; the main window
// installs it when it builds its menus. Until then nothing is laid out.
void SetMainScreenRefresh(std::function<void()> refresh);

// Installs the identification's own Setup commands in the menu table.
void InstallIdentificationCommands();

}  // namespace velmora
