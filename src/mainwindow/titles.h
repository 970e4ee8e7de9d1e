// The edition title windows shown at start-up and by Help, About. Each
// shows the version line, closes itself 5 seconds after it loads and can be
// closed earlier with its button.
#pragma once

#include <QDialog>
#include <QImage>

#include <string>

class QLabel;
class QPushButton;
class QTimer;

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
    Q_OBJECT
public:
    explicit TitleBase(QWidget* parent = nullptr);
    QTimer* Timer1;
    void Timer1_Timer();
    QImage background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void setBackground(QImage image);
    QLabel* addLabel(const QString& text, int x, int y, int w, int h, int pointSize = 9, bool bold = false);

private:
    QImage background_;
};

class TitleTarnic : public TitleBase {
    Q_OBJECT
public:
    explicit TitleTarnic(QWidget* parent = nullptr);
    QLabel* Label5;  // "Contact our Tarnic sales department"
    QLabel* Label6;  // "for information on our entire line of static control products."
    QLabel* VersionLabel;
    QPushButton* Command1;
    void Form_Load();
    void Command1_Click() { close(); }
};

class TitleOmbrella : public TitleBase {
    Q_OBJECT
public:
    explicit TitleOmbrella(QWidget* parent = nullptr);
    QLabel* VersionLabel;
    QPushButton* Command1;
    void Form_Load();
    void Command1_Click() { close(); }
};

class TitleForm : public TitleBase {
    Q_OBJECT
public:
    explicit TitleForm(QWidget* parent = nullptr);
    QLabel* FirmLabel;
    QLabel* FirmLabel2;
    QLabel* ProductLabel;
    QLabel* VersionLabel;
    QPushButton* Command1;
    void Form_Load();
    void Command1_Click() { close(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class TitleOther : public TitleBase {
    Q_OBJECT
public:
    explicit TitleOther(QWidget* parent = nullptr);
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* CommandButton1;
    void Form_Load();
    void CommandButton1_Click() { close(); }
};

// The pictures, drawn after the windows' descriptions.
QImage DrawBlueTitlePicture(int width, int height, bool withLogo);
QImage DrawOmbrellaTitlePicture(int width, int height);

// Shows the window modally and returns when it has closed.
void ShowTitleWindow(TitleWindow which, QWidget* parent = nullptr);

}  // namespace velmora
