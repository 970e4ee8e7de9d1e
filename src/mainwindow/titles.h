// The edition title windows shown at start-up and by Help, About. Each
// shows the version line, closes itself 5 seconds after it loads and can be
// closed earlier with its button.
#pragma once

#include <QDialog>
#include <QImage>

#include <string>

#include "platform/qt/window.h"
#include "platform/qt/window_timer.h"

class QLabel;
class QPushButton;

namespace velmora::controls {
class UniCommand;
class UniLabel;
}  // namespace velmora::controls

namespace velmora {

enum class TitleWindow { None, TitleTarnic, TitleOmbrella, TitleForm, TitleOther };

// Which window start-up and About show for an edition.
TitleWindow StartupTitleWindow(int edition, int languageOffset, bool showTitleForm);
TitleWindow AboutTitleWindow(int edition);

// "ISO-9000 ESD Protection Test Log Ver " + VersionText + the window's letter.
std::string TitleVersionLine(const std::string& versionText, const std::string& letter);
// The letter of TitleForm for an edition ("" for editions without one).
std::string TitleFormLetter(int edition);

// Common frame of the four windows: a background picture, the 5-second
// Timer1 and the closing handlers.
class TitleBase : public QDialog {
public:
    explicit TitleBase(QWidget* parent = nullptr);
    qtwin::Timer* Timer1;
    // Unloads the window (its closing handlers all come here).
    virtual void unloadSelf() = 0;
    QImage background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void setBackground(QImage image);
    QLabel* addLabel(const QString& text, int x, int y, int w, int h, int pointSize = 9, bool bold = false);

private:
    QImage background_;
};

class TitleTarnic : public qtwin::Form<TitleTarnic, TitleBase> {
public:
    TitleTarnic();
    void unloadSelf() override { qtwin::Unload<TitleTarnic>(); }
    void Timer1_Timer() { unloadSelf(); }
    QLabel* Label5;  // "Contact our Tarnic sales department"
    QLabel* Label6;  // "for information on our entire line of static control products."
    QLabel* VersionLabel;
    QPushButton* Command1;
    void Form_Load();
    void Command1_Click() { unloadSelf(); }
};

class TitleOmbrella : public qtwin::Form<TitleOmbrella, TitleBase> {
public:
    TitleOmbrella();
    void unloadSelf() override { qtwin::Unload<TitleOmbrella>(); }
    void Timer1_Timer() { unloadSelf(); }
    QLabel* VersionLabel;
    QPushButton* Command1;
    void Form_Load();
    void Command1_Click() { unloadSelf(); }
};

class TitleForm : public qtwin::Form<TitleForm, TitleBase> {
public:
    TitleForm();
    void unloadSelf() override { qtwin::Unload<TitleForm>(); }
    void Timer1_Timer() { unloadSelf(); }
    QLabel* FirmLabel;
    QLabel* FirmLabel2;
    QLabel* ProductLabel;
    QLabel* VersionLabel;
    QPushButton* Command1;
    void Form_Load();
    void Command1_Click() { unloadSelf(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class TitleOther : public qtwin::Form<TitleOther, TitleBase> {
public:
    TitleOther();
    void unloadSelf() override { qtwin::Unload<TitleOther>(); }
    void Timer1_Timer() { unloadSelf(); }
    QLabel* Image1;
    controls::UniLabel* Label1;
    controls::UniLabel* Label2;
    controls::UniCommand* CommandButton1;
    void Form_Load();
    void CommandButton1_Click() { unloadSelf(); }
};

// The pictures, drawn after the windows' descriptions.
QImage DrawBlueTitlePicture(int width, int height, bool withLogo);
QImage DrawOmbrellaTitlePicture(int width, int height);

// Loads the window, shows it modally and returns when it has closed.
void ShowTitleWindow(TitleWindow which);

}  // namespace velmora
