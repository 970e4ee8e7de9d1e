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

}  // namespace velmora
