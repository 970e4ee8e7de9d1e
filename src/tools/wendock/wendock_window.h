// The tester's one window: port setup and status, the received characters
// as text and as values, typed characters and byte lines to send. The
// handlers keep the names of the events they answer; the work they do on
// texts and bytes is in wendock_logic.h.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/serial/serial_port.h"

namespace velmora::wendock {

inline constexpr const char* WindowCaption = "Velmora Wendock ver 1.3";

class Wendock : public QWidget {
public:
    Wendock();
    ~Wendock() override;

    // --- handlers ---------------------------------------------------------
    void Form_Load();
    void Option1_Click(int index);
    void OpenBut_Click();
    void CloseBut_Click();
    void DTRCheck_Click();
    void RTSCheck_Click();
    void BreakCheck_Click();
    // A typed character; the box shows it whatever happens here.
    void SendText_KeyPress(char16_t keyAscii);
    void SendBinaryBut_Click();
    void ClearBut_Click();
    void CancelBut_Click();
    void MSComm1_OnComm();

    // --- controls ---------------------------------------------------------
    QGroupBox* SetupFrame;
    QLabel* Label1;
    QLineEdit* PortNumText;
    QGroupBox* BaudFrame;
    QLabel* Label2;
    QLineEdit* SetupText;
    QRadioButton* Option1[2];
    QPushButton* OpenBut;
    QPushButton* CloseBut;
    QCheckBox* DTRCheck;
    QCheckBox* RTSCheck;
    QCheckBox* BreakCheck;
    QCheckBox* CTSCheck;
    QCheckBox* DSRCheck;
    QLabel* Label4;
    QLineEdit* StatusText;
    QLabel* Label3;
    QLineEdit* ErrText;
    QGroupBox* RecFrame;
    QPlainTextEdit* RecText;
    QGroupBox* ValFrame;
    QPlainTextEdit* ValText;
    QGroupBox* SendFrame;
    QPlainTextEdit* SendText;
    QGroupBox* SendBinaryFrame;
    QPlainTextEdit* SendBinaryText;
    QCheckBox* HexCheck;
    QPushButton* SendBinaryBut;
    QPushButton* CancelBut;
    QPushButton* ClearBut;

    serial::SerialPort MSComm1;

    // --- window state -----------------------------------------------------
    bool m_bBusy = true;
    long long m_PortNumber = 0;
    std::string m_InputBuffer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStatus(const char* text);
    void message(const std::string& text);
};

}  // namespace velmora::wendock
