// The test window of a single station and the test's course: the start for
// an identified employee, the armed reading, its evaluation and display, and
// the window's close.
#pragma once

#include <QDialog>
#include <string>

#include "platform/qt/window.h"
#include "platform/qt/window_timer.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace velmora {

struct Evaluation;
struct ResultMessage;

namespace controls {
class UniCommand;
class UniLabel;
}

class RS232Form : public qtwin::Form<RS232Form> {
public:
    RS232Form();

    QGroupBox* OperatorFrame;
    controls::UniLabel *Label104, *Label105, *Label106, *Label107, *Label108, *Label109, *Label110, *Label111,
        *Label112;
    controls::UniLabel *NameLabel, *DateLabel, *RsTimeLabel, *WristUsedLabel, *FootUsedLabel, *WristLoLabel,
        *FootLoLabel, *WristHiLabel, *FootHiLabel;
    QGroupBox* ActionFrame;
    controls::UniLabel *Label121, *RSinLabel, *InsTitleLabel, *InsLabel;
    QGroupBox* ResultsFrame;
    controls::UniLabel *Label141, *Label142, *Label143;
    QLabel *WristResultLabel, *LeftResultLabel, *RightResultLabel;
    controls::UniLabel* OtherStrapLabel;
    controls::UniCommand* CancelButton;
    QPushButton* PasswordBut;
    QPushButton* VacationBut;

    qtwin::Timer* BlinkIfOkToTestTimer;  // 500 ms
    qtwin::Timer* Timer1;                // reading collection
    qtwin::Timer* LeaveFormTimer;

    void Form_Load();
    void Form_Unload();
    void StartReading();
    void OpenMeterPort();
    void CancelButton_Click();
    void Timer1_Timer();
    void LeaveFormTimer_Timer();
    void BlinkIfOkToTestTimer_Timer();

    // Lays the controls out for their captions: every caption whole on one
    // line (the window widens for the longest of the language), the meter's
    // text and the instructions wrapped in the window's width (it grows
    // downwards, and does not shrink again while it is open).
    void ArrangeControls();

private:
    int instructionsHeight_ = 0;  // the tallest the instructions have been
    int receivedHeight_ = 0;      // the same for the meter's text
};

// Starts the test of the current employee: his password when asked for,
// the press-button window and the test window, a fresh reading. Every value
// of the test before is cleared first, however the start ends. False when
// the test did not start: nobody is current, or his password was cancelled
// or refused.
bool StartTestSession();
// Clears the reading and judgement values of the current test (the test in
// progress flag, the last tested person and the window's closing time stay).
void ClearTestValues();
// Re-arms the reading without touching the leave timer.
void ResetMeterReading();
// Evaluates MeterReplyText for the current employee (once per reading).
// When the window closes during its waits, the reading is still logged and
// the window is left closed.
void CheckReadings();
// The test window while it is loaded, nullptr once it has gone (touching
// RS232Form through qtwin::Instance would load a fresh, hidden one).
RS232Form* LoadedTestWindow();
// A failure in the test window, in red, with nine beeps.
void ShowFailedTest(const std::string& message, const std::string& title);
// What an evaluation shows in the test window: the result labels, the limits
// in force and the note on the other strap; then the result's title and
// message in its colour (without the beeps of a failure).
void ShowReadingResults(RS232Form& form, const Evaluation& ev);
void ShowResultMessage(RS232Form& form, const ResultMessage& result);
void BeepNineTimes();

// SYNCH.BAT of the program directory, started through /bin/sh from that
// directory when neither it nor the directory may be changed by group or
// others. Nothing is waited for; true when it was started.
bool StartClockSynchronisation(const std::string& appDirectory);

// The date and time labels: MM-DD-YYYY and HH:MM:SS (24 hours).
std::string TestDateText(double now);
std::string TestTimeText(double now);

}  // namespace velmora
