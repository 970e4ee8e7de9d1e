/*
 * Paints the pictures of a test's two picture windows, runs both windows and works out where they
 * and the test window stand. The constructors paint the pictures into pixmaps once; after that,
 * timer ticks only swap a pixmap or show and hide labels. PressForm reads the language and the
 * current employee from the shared state G() when it loads, while CartoonForm reads the three
 * statuses from it on each tick. On a wide screen each window takes its own corner from one common
 * layout, computed from the frames of the picture windows whether they are loaded or not. On a
 * narrow screen the result picture lines up with the test window, which must be loaded by then.
 */
#include "testing/result_screens.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

#include "controls/control_paint.h"
#include "controls/unilabel.h"
#include "core/screen_texts.h"
#include "core/state.h"
#include "testing/rs232form.h"

namespace velmora {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

const QColor Violet(148, 0, 211);
const QColor Red(230, 0, 0);

// A red arrow at (x, y), pointing down or up.
void Arrow(QPainter& p, int x, int y, bool down) {
    // The shaft is stroked and the head filled, so the pen goes off in between. Pointing down at
    // (88, 100), the shaft runs from y 88 to 112 and the head from 106 to its tip at 114. The
    // painter's pen and brush stay changed, which is why callers draw the arrow last.
    p.setPen(QPen(Red, 3));
    p.drawLine(x, y - 12, x, y + 12);
    QPolygon head;
    if (down)
        head << QPoint(x - 6, y + 6) << QPoint(x, y + 14) << QPoint(x + 6, y + 6);
    else
        head << QPoint(x - 6, y - 6) << QPoint(x, y - 14) << QPoint(x + 6, y - 6);
    p.setBrush(Red);
    p.setPen(Qt::NoPen);
    p.drawPolygon(head);
}

// A new QPixmap has undefined pixels, so it is filled before anything is painted on it.
QPixmap White(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::white);
    return pm;
}

}  // namespace

// Without a primary screen the answer is false, which selects the narrow-screen places. 800 pixels
// give exactly 12000 and count as wide; 799 give 11985 and do not.
bool WideScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->geometry().width() * 15 >= 12000;
}

// Works on plain sizes and touches no window. With the screen's corner at (0, 0), a press frame of
// 185 x 220 and a cartoon frame of 181 x 360, the cartoon goes to (0, 220) and the test window to
// (185 + 4, 0).
TestWindowPlaces PlaceTestWindows(const QRect& screen, const QSize& pressFrame, const QSize& cartoonFrame) {
    // A few pixels between the column of the two picture windows and the
    // test window, so that a frame a little wider than guessed covers nothing.
    constexpr int Gap = 4;
    TestWindowPlaces p;
    p.press = screen.topLeft();
    p.cartoon = QPoint(screen.left(), screen.top() + pressFrame.height());
    p.test = QPoint(screen.left() + std::max(pressFrame.width(), cartoonFrame.width()) + Gap, screen.top());
    return p;
}

namespace {

// The margins are passed in rather than read from the widget, so one formula serves whatever
// source they come from.
QSize FrameSize(const QWidget& w, const QMargins& m) {
    return w.size() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// The frames of the two picture windows as they stand or will stand: a
// window not loaded is taken at its designed size.
QSize PressFrame(const QMargins& guess) {
    // IsLoaded is asked before Instance, so that working out a place touches only a window that is
    // already loaded. Otherwise the margins of the asking window stand in for this one's.
    if (qtwin::IsLoaded<PressForm>()) {
        PressForm& p = qtwin::Instance<PressForm>();
        return FrameSize(p, qtwin::FrameMargins(p));
    }
    return QSize(PressForm::ClientWidth, PressForm::ClientHeight) +
           QSize(guess.left() + guess.right(), guess.top() + guess.bottom());
}

QSize CartoonFrame(const QMargins& guess) {
    if (qtwin::IsLoaded<CartoonForm>()) {
        CartoonForm& c = qtwin::Instance<CartoonForm>();
        return FrameSize(c, qtwin::FrameMargins(c));
    }
    return QSize(CartoonForm::ClientWidth, CartoonForm::ClientHeight) +
           QSize(guess.left() + guess.right(), guess.top() + guess.bottom());
}

}  // namespace

// The cartoon's size may stay empty here, because it affects only the test window's place. On a
// narrow screen the right edge is right() + 1, since QRect::right() is the last column inside: at
// 640 pixels it is 639, and a frame 185 wide starts at 455.
void PlacePressWindow(PressForm& press) {
    const QRect screen = qtwin::AvailableScreen();
    const QSize frame = FrameSize(press, qtwin::FrameMargins(press));
    if (WideScreen())
        press.move(PlaceTestWindows(screen, frame, {}).press);
    else
        press.move(screen.right() + 1 - frame.width(), screen.top());
}

// On a narrow screen the place depends on the test window; while that is not loaded, the cartoon
// is not moved at all.
void PlaceCartoonWindow(CartoonForm& cartoon) {
    const QRect screen = qtwin::AvailableScreen();
    const QMargins m = qtwin::FrameMargins(cartoon);
    if (WideScreen()) {
        cartoon.move(PlaceTestWindows(screen, PressFrame(m), FrameSize(cartoon, m)).cartoon);
    } else if (RS232Form* test = LoadedTestWindow()) {
        // Its bottom edge level with the test window's.
        const QRect t = test->frameGeometry();
        // The top is the test window's top plus the difference of the two frame heights: with a
        // test frame at y 0 and 400 high and a cartoon frame 360 high, it is 40.
        cartoon.move(screen.left(), t.y() + FrameSize(*test, qtwin::FrameMargins(*test)).height() -
                                        FrameSize(cartoon, m).height());
    }
}

// Its own margins serve as the guess for picture windows not loaded yet, so the room beside them
// is kept free before they appear.
void PlaceTestWindow(QWidget& test) {
    const QRect screen = qtwin::AvailableScreen();
    const QMargins m = qtwin::FrameMargins(test);
    if (WideScreen())
        test.move(PlaceTestWindows(screen, PressFrame(m), CartoonFrame(m)).test);
    else
        test.move(screen.topLeft());
}

// The hand presses the dark-blue button on the left face of a pale-yellow
// panel; frame 0 apart, 4 fully pressed.
QPixmap PressFramePicture(int frame) {
    // Keeps the frame a valid index into tips below; -1 draws frame 0 and 9 draws frame 4.
    frame = std::clamp(frame, 0, 4);
    QPixmap pm = White(175, 115);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Panel.
    p.setPen(QPen(QColor(150, 140, 80), 1));
    p.setBrush(QColor(255, 250, 190));
    p.drawRect(130, 10, 35, 95);
    // Button: sticks out 10 px, pressed in by up to 8.
    const int press = frame >= 3 ? (frame == 3 ? 4 : 8) : 0;
    p.setBrush(QColor(20, 30, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(120 + press, 48, 12, 18));
    // Finger tip position: apart, closer, touching, then with the button.
    const int tips[] = {90, 104, 120, 124, 128};
    // The button's left edge is 120 + press, and from frame 2 on the tip is at that same x: 120,
    // then 124 and 128. Change press and tips together, or the finger parts from the button or
    // runs into it.
    const int tip = tips[frame];
    QColor skin(240, 195, 160);
    p.setBrush(skin);
    p.setPen(QPen(QColor(170, 120, 90), 1));
    QPainterPath hand;
    // With the winding rule and simplified() the overlapping parts become one outline; drawn
    // singly, each would show its border across the hand.
    hand.setFillRule(Qt::WindingFill);
    hand.addRoundedRect(QRectF(tip - 70, 44, 42, 44), 12, 12);  // back of the hand
    hand.addRoundedRect(QRectF(tip - 34, 50, 34, 12), 6, 6);    // index finger
    hand.addRoundedRect(QRectF(tip - 40, 64, 16, 10), 5, 5);    // folded fingers
    hand.addRoundedRect(QRectF(tip - 42, 76, 14, 10), 5, 5);
    p.drawPath(hand.simplified());
    // Sleeve.
    p.setBrush(QColor(90, 140, 210));
    // Reaches 2 pixels under the hand's left end, so no gap shows. In frame 0 it starts at x -10
    // and the pixmap's edge cuts it off.
    p.drawRect(tip - 100, 46, 32, 40);
    return pm;
}

// Groups: 0 the man at the meter (167 x 276), 1 left leg (71 x 60),
// 2 right leg (95 x 60). Looks: 0 OK (violet cord or band), 1 LO and 2 HI
// (red, with a red arrow down or up).
QPixmap CartoonPicture(int group, int look) {
    // Shapes painted later cover earlier ones, so the order of drawing is the order of depth.
    const QColor cord = look == 0 ? Violet : Red;
    if (group == 0) {
        QPixmap pm = White(167, 276);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Meter on its stand.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 110, 110));
        p.drawRect(128, 120, 8, 156);
        p.setBrush(QColor(40, 170, 60));
        p.drawRoundedRect(112, 88, 44, 36, 4, 4);
        p.setBrush(QColor(20, 30, 120));
        p.drawEllipse(QRect(108, 100, 8, 8));
        // Head, hair.
        p.setBrush(QColor(240, 195, 160));
        p.drawEllipse(QRect(40, 10, 36, 42));
        p.setBrush(Qt::black);
        // Angles count in sixteenths of a degree, so 180 * 16 from 0 is the upper half of the
        // ellipse.
        p.drawChord(QRect(38, 6, 40, 34), 0, 180 * 16);
        // Shirt and arm reaching to the button.
        p.setBrush(QColor(150, 200, 240));
        p.drawRoundedRect(34, 54, 46, 90, 8, 8);
        // The turn applies to the arm alone; without the restore, everything drawn after it would
        // be shifted and tilted too.
        p.save();
        p.translate(70, 70);
        p.rotate(-15);
        p.drawRoundedRect(0, 0, 40, 14, 6, 6);
        p.restore();
        p.setBrush(QColor(240, 195, 160));
        p.drawEllipse(QRect(104, 92, 12, 12));
        // Trousers down to the bottom edge (the legs continue below).
        p.setBrush(QColor(30, 60, 160));
        p.drawRect(36, 144, 20, 132);
        p.drawRect(60, 144, 20, 132);
        // Wrist strap cord: a coil from the wrist to the meter.
        p.setPen(QPen(cord, 2));
        p.setBrush(Qt::NoBrush);
        // Each loop sits 2 pixels further left and 6 lower than the one before, from (100, 106) to
        // (90, 136).
        for (int i = 0; i < 6; ++i) p.drawEllipse(QRect(100 - i * 2, 106 + i * 6, 10, 8));
        p.drawLine(100, 140, 120, 124);
        if (look) Arrow(p, 88, 100, look == 1);
        return pm;
    }
    // Any group other than 0 and 1 is drawn as the right leg.
    const int w = group == 1 ? 71 : 95;
    QPixmap pm = White(w, 60);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (group == 2) {  // the meter stand's post behind the leg
        p.setBrush(QColor(110, 110, 110));
        p.drawRect(60, 0, 8, 50);
    }
    p.setBrush(QColor(240, 210, 40));  // foot plate
    p.drawRect(0, 50, w, 10);
    p.setBrush(QColor(30, 60, 160));  // trouser leg
    p.drawRect(group == 1 ? 14 : 20, 0, 20, 34);
    p.setBrush(QColor(40, 40, 40));  // shoe
    p.drawRoundedRect(group == 1 ? 8 : 14, 34, 44, 16, 6, 6);
    // Comes after trouser leg and shoe, because it lies across both: it covers y 30 to 46, the
    // shoe starts at 34.
    p.setBrush(cord);  // heel band
    p.drawRect(group == 1 ? 10 : 16, 30, 8, 16);
    if (look) Arrow(p, w - 12, 24, look == 1);
    return pm;
}

// --- PressForm -------------------------------------------------------------------

PressForm::PressForm() {
    setWindowTitle(QStringLiteral("Press Button"));
    setFixedSize(ClientWidth, ClientHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Addresses of the four members, so that one loop can create the labels and fill the members
    // in. The parent window owns them.
    controls::UniLabel** lines[] = {&Label166, &Label167, &Label168, &Label169};
    for (int i = 0; i < 4; ++i) {
        auto* l = new controls::UniLabel(this);
        l->InitProperties();
        // A starting place only; ArrangeLines sets the final one when the window loads.
        l->setGeometry(0, i * 20, 170, 17);
        controls::FontSpec f = l->Font();
        f.name = QStringLiteral("Arial");
        f.size = 8.25;
        f.bold = true;
        l->setFont(f);
        l->setBackColor(0x00FFFFFF);
        l->setForeColor(static_cast<int32_t>(0x80000008u));
        *lines[i] = l;
    }
    for (int i = 0; i < 5; ++i) Image1[static_cast<std::size_t>(i)] = PressFramePicture(i);
    MainImage = new QLabel(this);
    MainImage->setGeometry(0, 80, 175, 115);
    MainImage->setPixmap(Image1[0]);
    Timer1 = new qtwin::Timer(this);
    Timer1->setInterval(100);
    Timer1->OnTimer = [this] { Timer1_Timer(); };
}

// The order matters: title, captions and visibility come first because ArrangeLines measures them,
// and the window is placed last because its frame width follows from that.
void PressForm::Form_Load() {
    SharedState& g = G();
    const int16_t offset = g.LanguageOffset;
    // The offset moves every text number to the chosen language's block; in Chinese the title
    // alone keeps number 165.
    setWindowTitle(Q(g.ChineseLanguage ? ScreenText(165) : ScreenText(165 + offset)));
    Label166->setCaption(Q(ScreenText(166 + offset)));
    Label167->setCaption(Q(ScreenText(167 + offset)));
    Label168->setCaption(Q(ScreenText(168 + offset)));
    Label169->setCaption(Q(ScreenText(169 + offset)));
    g.TestInProgress = 1;
    Animation = PressAnimation{};
    ShownFrame = 0;
    // Without a valid current employee both stay 0, and PressLinesFor chooses the lines from that.
    int16_t wrist = 0, foot = 0;
    if (g.CurrentEmployeeIndex >= 0 && g.CurrentEmployeeIndex < g.Employees.Slots()) {
        wrist = g.Employees[g.CurrentEmployeeIndex].WristEnable;
        foot = g.Employees[g.CurrentEmployeeIndex].FootEnable;
    }
    const PressLines lines = PressLinesFor(wrist, foot);
    Label166->setVisible(lines.wrist);
    Label167->setVisible(lines.foot);
    Label168->setVisible(lines.selector);
    Label169->setVisible(true);
    ArrangeLines();
    PlacePressWindow(*this);
    Timer1->setEnabled(true);
}

// Needs the title, captions and visibility already set. Four lines of 17 pixels end at y 80, the
// picture's designed top, and the window keeps its 191 pixels; if one line wraps to 34, the
// picture starts at 97 and the window grows to 208.
void PressForm::ArrangeLines() {
    const int width = std::max(ClientWidth, qtwin::TitleBarWidth(*this));
    // Keeps the designed margin of 5 pixels: a title needing 220 gives lines of 215.
    const int room = width - (ClientWidth - 170);
    int y = 0;
    for (controls::UniLabel* l : {Label166, Label167, Label168, Label169}) {
        int height = 17;
        // isHidden() tells what was set on the label itself; isVisible() would be false for all of
        // them until the window is shown. A hidden line still takes its 20 pixels, so the others
        // do not move up.
        if (!l->isHidden()) {
            const int oneLine = controls::MeasureText(l->LabelFont(), l->Caption(), controls::DT_SINGLELINE, 0).width();
            l->setWordWrap(oneLine > room);
            height = std::max(height, controls::MeasureText(l->LabelFont(), l->Caption(), l->TextFlags(), room).height());
        }
        l->setGeometry(0, y, room, height);
        y += height + 3;
    }
    const int pictureTop = std::max(80, y);
    MainImage->move((width - 175) / 2, pictureTop);
    setFixedSize(width, pictureTop + ClientHeight - 80);
}

// Undoes what Form_Load began, so other code sees TestInProgress at 1 just while this window is
// loaded.
void PressForm::Form_Unload() {
    Timer1->setEnabled(false);
    Animation = PressAnimation{};
    G().TestInProgress = 0;
}

void PressForm::Timer1_Timer() {
    // The frame is used as an index unchecked, so Tick must stay within 0 to 4.
    ShownFrame = Animation.Tick();
    MainImage->setPixmap(Image1[static_cast<std::size_t>(ShownFrame)]);
}

// --- CartoonForm -----------------------------------------------------------------

CartoonForm::CartoonForm() {
    setWindowTitle(QStringLiteral("Results"));
    setFixedSize(ClientWidth, ClientHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Makes one label as a child of the window; at first only the OK look is visible.
    auto picture = [this](int group, int look, QRect place) {
        auto* l = new QLabel(this);
        l->setGeometry(place);
        l->setPixmap(CartoonPicture(group, look));
        l->setVisible(look == 0);
        return l;
    };
    // The legs start at y 272, 4 pixels above the lower end of the man. Being created later they
    // lie on top, so the joint leaves no gap.
    const QRect wrist(0, 0, 167, 276), left(0, 272, 71, 60), right(71, 272, 95, 60);
    ImageWOK = picture(0, 0, wrist);
    ImageWLO = picture(0, 1, wrist);
    ImageWHI = picture(0, 2, wrist);
    ImageLOK = picture(1, 0, left);
    ImageLLO = picture(1, 1, left);
    ImageLHI = picture(1, 2, left);
    ImageROK = picture(2, 0, right);
    ImageRLO = picture(2, 1, right);
    ImageRHI = picture(2, 2, right);
    Timer1 = new qtwin::Timer(this);
    Timer1->setInterval(500);
    Timer1->OnTimer = [this] { Timer1_Timer(); };
}

void CartoonForm::Form_Load() {
    // Just the count starts over; the pictures stay as they are until the first tick.
    BlinkCount = 1;
    PlaceCartoonWindow(*this);
}

// Within a group at most one picture is visible: wrist 1 shows ImageWLO and hides the other two. A
// look outside 0 to 2 hides the whole group.
void CartoonForm::showPictures(const CartoonPictures& p) {
    Showing = p;
    QLabel* groups[3][3] = {{ImageWOK, ImageWLO, ImageWHI}, {ImageLOK, ImageLLO, ImageLHI}, {ImageROK, ImageRLO, ImageRHI}};
    const int looks[3] = {p.wrist, p.left, p.right};
    for (int g = 0; g < 3; ++g)
        for (int look = 0; look < 3; ++look) groups[g][look]->setVisible(looks[g] == look);
}

void CartoonForm::Timer1_Timer() {
    const SharedState& g = G();
    // The statuses are read afresh on each tick, and the pictures now showing go in as the state
    // the next step starts from.
    showPictures(CartoonBlinkStep(BlinkCount, Showing, g.WristStatus, g.LeftFootStatus, g.RightFootStatus));
}

}  // namespace velmora
