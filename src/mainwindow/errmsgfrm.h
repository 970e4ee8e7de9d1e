// The timed message window: shown modally, beeps on its first quarter
// seconds when asked to, closes by itself after a number of 250 ms ticks and,
// at a station where employees identify by keyboard, can wait for OK. Its
// closing records the message in OPERATION.TXT.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/qt/window.h"
#include "platform/qt/window_timer.h"

namespace velmora::host {
class QtHost;
}

namespace velmora {

class ErrMsgFrm : public qtwin::Form<ErrMsgFrm> {
public:
    // Designed geometry in twips (15 twips to the pixel).
    static constexpr int DesignedWidth = 5265, DesignedHeight = 3390;
    static constexpr int LabelLeft = 240, LabelTop = 240, LabelWidth = 4695, LabelHeight = 2175;
    static constexpr int OkLeft = 1560, OkTop = 2520, OkWidth = 1695, OkHeight = 615;

    ErrMsgFrm();

    QLabel* LabelText;
    QPushButton* OKBut;
    qtwin::Timer* Timer1;

    int16_t TicksLeft = 12;  // ticks until the window closes
    int16_t BeepsLeft = 8;   // ticks on which a beep may still sound

    void Form_Load();
    void Timer1_Timer();
    void OKBut_Click();
    void Form_Unload();
    // Keys typed while a message shows (an identification for the entry box,
    // typed or sent by a keyboard-wedge reader) are kept for the window the
    // keyboard goes back to; Return takes OK only when it ends no such text.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // What the window records of itself: the caption, ". " and the text, or
    // the text alone without a caption.
    std::string RecordedText() const;

    // Sizes the window (inner area) and places the label and OK, in twips.
    void setInnerSizeTwips(int width, int height);
    void placeLabelTwips(int left, int top, int width, int height);
    void placeOkTwips(int left, int top, int width, int height);
    // Window and label background and the label's text colour.
    void setColours(const QColor& background, const QColor& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool keep(QKeyEvent* event);
    int heightTwips_ = DesignedHeight;
};

// Where the keyboard goes when the last of a row of message windows has
// closed and the window that had it before is gone, or was the main window:
// `home` takes the keys typed while the messages showed (it removes those
// it used) and says false when its window cannot have the keyboard now;
// they then wait for the next time.
void SetKeyboardHome(std::function<bool(QString& typed)> home);
// Gives the keyboard home with the keys kept, unless a modal window is up.
// The message window calls it when a row of messages is over; the main
// window when it takes input again.
void ReturnKeyboardHome();

inline ErrMsgFrm& MessageWindow() { return qtwin::Instance<ErrMsgFrm>(); }

// ShowMessage's window side: closes an open message (recording it), fills
// the window with `Text`, no caption, the menu colour, the ticks for
// `Seconds`, no beeps; a long text enlarges the window; shows it modally.
void ShowMessageWindow(const std::string& Text, int Seconds);

// A caller that fills the window itself: an open window takes the text,
// caption and ticks in place (recording the text it replaces); the designed
// look stays. Shows it modally.
void ShowCaptionedMessageWindow(const std::string& Caption, const std::string& Text, int16_t Ticks, bool Beep);

// Points the host's message hook and the captioned messages at the window.
void InstallMessageWindow(host::QtHost& qtHost);

}  // namespace velmora
