// The tester's one window: connect string, select string, time-out, badge
// and the two column names to type; one button runs the look-up and shows
// the names found, another opens the help text.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/odbc/odbc.h"

namespace velmora::rostrel {

class Form1 : public QWidget {
public:
    Form1();
    ~Form1() override;

    void QueryBut_Click();
    void HelpBut_Click();

    QLabel* Label6;
    QLineEdit* ConnectText;
    QLabel* Label7;
    QLineEdit* SqlText;
    QLabel* Label4;
    QLineEdit* TimeoutText;
    QLabel* Label1;
    QLineEdit* BadgeText;
    QPushButton* QueryBut;
    QPushButton* HelpBut;
    QGroupBox* ResultsFrame;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* LastNameFieldText;
    QLineEdit* FirstNameFieldText;
    QLineEdit* LastNameText;
    QLineEdit* FirstNameText;
    QLabel* Label5;

    // The program that opens the help text with the file as its one argument.
    std::string HelpViewer = "xdg-open";

private:
    // Created by the first look-up, kept to the end of the program.
    odbc::Environment& engine();
    std::unique_ptr<odbc::Environment> engine_;
};

}  // namespace velmora::rostrel
