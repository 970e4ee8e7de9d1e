// The two merge windows. NamesForm ("Combine Name Information") runs the
// names merge from its timer shortly after it is loaded and closes itself two
// seconds after it is done; LogSortForm ("Log Sort") runs the log merge half
// a second after it is shown and closes when the run ends. Thin: the work is
// in maintenance/names_merge.h and maintenance/log_merge.h.
#pragma once

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "maintenance/log_merge.h"
#include "maintenance/names_merge.h"
#include "platform/qt/window.h"

namespace velmora {

class NamesForm : public qtwin::Form<NamesForm>, private NamesMergeView {
public:
    NamesForm();
    void Form_Load();

    void Timer1_Timer();
    void Timer2_Timer();
    void OkBut_Click();

    qtwin::Timer* Timer1;  // 50 ms: the run
    qtwin::Timer* Timer2;  // 2000 ms: closes the window after the run
    QPushButton* OkBut;
    QLabel* FileLabel;
    QLabel* LinesLabel;
    QLabel* StatusLabel;
    QLabel* OutFileLabel;
    QLabel* OutLinesLabel;

protected:
    // Closed from its title bar while the merge runs: the run stops at its
    // next safe point, and the window goes once it has.
    void closeEvent(QCloseEvent* event) override;

private:
    bool StopAsked() override { return stopAsked_; }
    void stopOrUnload();
    bool running_ = false;
    bool stopAsked_ = false;
    void SetFileLabel(const std::string& t) override;
    void SetLinesLabel(const std::string& t) override;
    void SetStatusLabel(const std::string& t) override;
    void SetOutFileLabel(const std::string& t) override;
    void SetOutLinesLabel(const std::string& t) override;
};

class LogSortForm : public qtwin::Form<LogSortForm>, private LogMergeView {
public:
    LogSortForm();

    void Timer1_Timer();
    void Command1_Click();
    void Runit();

    qtwin::Timer* Timer1;  // 500 ms: the run
    QPushButton* Command1;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* DuplicateLab;

protected:
    // Closed from its title bar while the merge runs: the run stops at its
    // next safe point (no log changed), and the window goes once it has.
    void closeEvent(QCloseEvent* event) override;

private:
    bool StopAsked() override { return stopAsked_; }
    bool running_ = false;
    bool stopAsked_ = false;
    void SetFileNames(const std::string& in1, const std::string& in2, const std::string& out) override;
    void SetInput2Name(const std::string& t) override;
    void SetCounts(const std::string& c1, const std::string& c2, const std::string& cw) override;
    void ShowDuplicatesRemoved() override;
    void SetBusy(bool busy) override;
};

// Shows the names merge window modally; returns when it has closed.
void ShowNamesMerge();
// Shows the log merge window modally with its timer on; returns when it has
// closed.
void RunLogSort();

}  // namespace velmora
