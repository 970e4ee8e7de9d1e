// The two picture windows of a single-station test: PressForm, the
// instructions and the animated hand pressing the meter's button (its load
// and unload carry TestInProgress), and CartoonForm, the blinking picture of
// the straps that failed.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>

#include "platform/qt/window.h"
#include "platform/qt/window_timer.h"
#include "testing/evaluation.h"

class QLabel;

namespace velmora {

namespace controls {
class UniLabel;
}

class PressForm : public qtwin::Form<PressForm> {
public:
    static constexpr int ClientWidth = 175, ClientHeight = 191;
    PressForm();

    controls::UniLabel* Label166;
    controls::UniLabel* Label167;
    controls::UniLabel* Label168;
    controls::UniLabel* Label169;
    QLabel* MainImage;
    std::array<QPixmap, 5> Image1;  // the frames, never shown themselves
    qtwin::Timer* Timer1;           // 100 ms

    PressAnimation Animation;  // FrameIndex, FrameStep
    int ShownFrame = 0;

    void Form_Load();
    void Form_Unload();
    void Timer1_Timer();

    // The window as wide as its title needs (at least its designed width),
    // each line on one line when it fits, wrapped otherwise; the picture
    // under the lines.
    void ArrangeLines();
};

class CartoonForm : public qtwin::Form<CartoonForm> {
public:
    static constexpr int ClientWidth = 171, ClientHeight = 332;
    CartoonForm();

    // The nine pictures; within a group they lie on top of each other.
    QLabel *ImageWOK, *ImageWLO, *ImageWHI;
    QLabel *ImageLOK, *ImageLLO, *ImageLHI;
    QLabel *ImageROK, *ImageRLO, *ImageRHI;
    qtwin::Timer* Timer1;  // 500 ms

    int32_t BlinkCount = 1;
    CartoonPictures Showing;

    void Form_Load();
    void Timer1_Timer();

private:
    void showPictures(const CartoonPictures& p);
};

// The drawn pictures (also for tests): a press frame 0 to 4, and a result
// picture of a group (0 wrist, 1 left foot, 2 right foot) in its OK (0),
// LO (1) or HI (2) look.
QPixmap PressFramePicture(int frame);
QPixmap CartoonPicture(int group, int look);

// True when the screen is at least 12000 twips (800 pixels) wide.
bool WideScreen();

// Where the three windows of a test stand on a wide screen, as the top left
// corners of their frames: the press-button window in the top left corner of
// the screen, the result picture under it and the test window beside both,
// so that neither picture window ever covers the test window's texts.
struct TestWindowPlaces {
    QPoint press, cartoon, test;
};
TestWindowPlaces PlaceTestWindows(const QRect& screen, const QSize& pressFrame, const QSize& cartoonFrame);

// Each window takes its place when it loads: on a wide screen as above; on
// a narrow one the test window in the top left corner, the press-button
// window in the top right one and the result picture level with the test
// window's bottom edge.
void PlacePressWindow(PressForm& press);
void PlaceCartoonWindow(CartoonForm& cartoon);
void PlaceTestWindow(QWidget& test);

}  // namespace velmora
