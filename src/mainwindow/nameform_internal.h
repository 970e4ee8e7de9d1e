// What the main window's files share: the design's twips in pixels, a
// message for the person at the station, and the colours of its controls.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <cstdint>
#include <string>

#include "controls/control_services.h"
#include "core/messages.h"
#include "mainwindow/nameform.h"

namespace velmora::nameform {

constexpr int px(int twips) { return twips / TwipsPerPixel; }

// Tells the person at the station something, for the given seconds.
inline void say(const std::string& text, int seconds) { ShowMessage(text, static_cast<int16_t>(seconds)); }

inline QColor colorOf(int32_t value) { return controls::ToQColor(controls::ResolveColor(value)); }

inline void setTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

inline void setBackColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

}  // namespace velmora::nameform
