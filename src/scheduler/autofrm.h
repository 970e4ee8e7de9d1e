// AutoFrm, "Automatically generate and email reports": the report
// scheduler's window. It holds the schedule editor (GENREPORTS.TXT in its
// canonical form), the buttons that start, pause, cancel and edit the
// scheduler, the three boxes that choose what a report mail carries, a
// clock with the station's zone and the mail status line; its one-second
// timer runs the due lines of the schedule.
//
// The window is made once and lives for the rest of the run: closing it
// (Cancel or its close box) unloads it (its Form_Unload runs and it is
// hidden) but keeps the object, so a tick that is under way when it closes
// ends safely at its next line. The next touch loads it again (its
// Form_Load runs anew).
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/window_timer.h"
#include "scheduler/schedule_file.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

inline constexpr const char* SaveScheduleQuestion = "Save schedule changes?";
inline constexpr const char* ClearTimesQuestion =
    "Are you sure you want to clear all the Last executed times to rerun all of todays tasks?";
inline constexpr const char* NoSuchCaseText = "No such case of report";
inline constexpr const char* RehiddenText =
    "The AutoEmail task scheduler has been rehidden since the employee selection mode is set for badge scanning.";

class AutoFrm : public QWidget {
public:
    AutoFrm();
    ~AutoFrm() override;

    // --- controls -----------------------------------------------------------
    QPlainTextEdit* GenEdit;
    QPushButton* StartBut;
    QPushButton* PauseBut;
    QPushButton* CancelBut;
    QPushButton* SaveBut;
    QPushButton* UndoBut;
    QPushButton* ClearBut;
    QPushButton* SetupBut;
    QPushButton* HelpBut;
    QCheckBox* AttachBodyCheck;
    QCheckBox* AttachCsvFileCheck;
    QCheckBox* AttachTxtFileCheck;
    QLabel* DateLabel;
    QLabel* AfTimeLabel;
    QLabel* ZoneLabel;
    QLabel* SmtpStatusLabel;
    qtwin::Timer Timer1;

    // --- the schedule and the scheduler's state ---------------------------------
    ScheduleTable Schedule;
    int16_t& LastScheduleLine = Schedule.LastScheduleLine;
    bool SchedulerWindowActive = false;
    bool Modified = false;  // the editor's modified flag
    static constexpr int UndoSlots = 65;
    std::array<std::string, UndoSlots> UndoTexts{};
    int UndoCount = 0;
    int16_t UndoRingSize = 64;
    // The stop flag of the scheduler, which the mail shares.
    static bool& SchedulerStopFlag();

    // --- the schedule file ------------------------------------------------------
    void ReadAutoFile();
    void ReReadAutoFileIfNeeded();
    void DisplayVars();
    void SaveAutoGenFile();
    // True after a read that brought the whole file in; the scheduler writes
    // the schedule back only then.
    bool ScheduleComplete() const { return scheduleComplete_; }

    // --- events ------------------------------------------------------------------
    void Form_Load();
    void Form_Activate();
    void Form_Deactivate();
    void Form_Unload();
    void StartBut_Click();
    void PauseBut_Click();
    void CancelBut_Click();
    void SaveBut_Click();
    void UndoBut_Click();
    void ClearBut_Click();
    void SetupBut_Click();
    void HelpBut_Click();
    void AttachBodyCheck_Click();
    void AttachCsvFileCheck_Click();
    void AttachTxtFileCheck_Click();
    void GenEdit_Change();
    void Timer1_Timer();

    // The editor's text with CR LF line ends, and a text put there as
    // DisplayVars puts it (the change handling runs when it differs).
    std::string EditorText() const;
    void SetEditorText(const std::string& text);

    bool Loaded() const { return loaded_; }
    bool TickRunning() const { return tickDepth_ > 0; }
    bool Busy() const;  // the busy mouse pointer is shown

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend AutoFrm& TheAutoFrm();
    friend void UnloadAutoFrm();
    void AskToSaveSchedule();
    void attachmentBox(QCheckBox* box, int bit);
    void showClock(DateValue now, double gmtDiff);
    void setBusy(bool busy);
    void showMode();
    void makeHeadings();
    void placeHeadings();

    QWidget* headingStrip_ = nullptr;
    std::vector<QLabel*> headings_;  // Days, Time, Report, WorkGroup, Email Address, Last Executed
    bool loaded_ = false;
    bool scheduleComplete_ = false;
    bool settingText_ = false;
    int tickDepth_ = 0;
};

// The scheduler window, loaded on first touch (and again after it was
// closed).
AutoFrm& TheAutoFrm();
bool AutoFrmLoaded();
// Unloads it as its close box does; the object stays.
void UnloadAutoFrm();
// Unloads it and frees the object (the end of the run, and tests).
void EndAutoFrm();

// The main window's two ways to open it: the Reports command (normal size)
// and the start-up with automatic e-mail on (minimized when asked).
void ShowSchedulerWindow();
void StartSchedulerAtStartup(bool minimized);

}  // namespace velmora
