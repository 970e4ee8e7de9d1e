// DispForm, the text viewer, and HelpForm, the simple help window.
//
// The viewer is used by every caller in one order: set ViewerBatchFile (or
// leave it empty), load the viewer, set its caption, optionally the text
// font and the printer's font size, put the text into TextBox, show it.
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>

#include <string>

#include "platform/qt/window.h"

namespace velmora {

// The viewer's print batch files, one per kind of text, in the program
// folder; a caller puts the one for its text into ViewerBatchFile.
namespace ViewerBatch {
inline constexpr const char* Help = "Help.bat";              // help texts of the settings windows
inline constexpr const char* Leave = "Leave.bat";            // leave summaries
inline constexpr const char* Attend = "Attend.bat";          // attendance report
inline constexpr const char* Certif = "Certif.bat";          // certification expiration report
inline constexpr const char* LogRep = "LogRep.bat";          // daily log report
inline constexpr const char* Report = "Report.bat";          // monthly, removed-employees, training reports
inline constexpr const char* Except = "Except.bat";          // exceptions reports
inline constexpr const char* Indiv = "Indiv.bat";            // individual log report
inline constexpr const char* Occupancy = "Occupancy.bat";    // occupancy report
inline constexpr const char* Vacation = "Vacation.bat";      // vacation report
inline constexpr const char* ViewOperations = "ViewOperations.bat";  // the operation messages file
inline constexpr const char* ViewLog = "ViewLog.bat";        // the test log
}  // namespace ViewerBatch

class DispForm : public qtwin::Form<DispForm> {
public:
    DispForm();
    void Form_Load();
    void Form_Unload();
    void CloseBut_Click();
    void PrintBut_Click();
    void PrintViaMacroBut_Click();

    // The text box's font; a font that cannot be set is ignored.
    void SetTextBoxFont(const std::string& name, float size);
    // Sizes the window for its text and caption once both are set: wide
    // enough for the longest line and the whole caption (never narrower
    // than at design, never wider than the screen), and tall enough for the
    // lines up to three quarters of the screen.
    void FitToText();

    // How many lines at the top of the text are its headings: printing the
    // whole text repeats them on every page.
    int PrintHeadingLines = 0;

    QPushButton* CloseBut;
    QPushButton* PrintBut;
    QPushButton* PrintViaMacroBut;
    QPlainTextEdit* TextBox;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class HelpForm : public qtwin::Form<HelpForm> {
public:
    HelpForm();
    void Form_Load();
    void CloseBut_Click();

    QPushButton* CloseBut;
    QPlainTextEdit* TextBox;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The text box below the button row of the viewer and the help window:
// full width, the rest of the height, never below zero.
void FitTextBelowButtons(QWidget* textBox, const QSize& client);

// Starts the viewer's print batch file: "/bin/sh FILE" from the program
// directory, not waited for. Refused with a message when the file or the
// directory can be written by group or others. False when it did not start.
bool StartViewerBatchFile(const std::string& path);

// Shows a help file in the viewer, modal, under the given title, in the
// printer font one size up (printing two sizes up). False, with the viewer
// unloaded and nothing said, when the file cannot be read.
bool ShowHelpFileInViewer(const QString& title, const std::string& path);

}  // namespace velmora
