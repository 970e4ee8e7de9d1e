// Whether every caption of a window is shown whole at the window's size:
// labels, buttons, check and option boxes and frame titles, measured with the
// fonts they are drawn in, and not covered by a later sibling.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <string>
#include <vector>

namespace velmora::vtest {

// One line per caption that does not fit, empty when all do.
inline std::vector<std::string> ClippedCaptions(QWidget& window) {
    std::vector<std::string> out;
    auto say = [&](const QString& text, const char* why) { out.push_back(text.toStdString() + ": " + why); };
    // Whether `a` is drawn above `b`: at their common ancestor, a's branch
    // comes later among its children.
    auto above = [](QWidget* a, QWidget* b) {
        for (QWidget* pa = a; pa; pa = pa->parentWidget()) {
            QWidget* parent = pa->parentWidget();
            if (!parent) return false;
            for (QWidget* pb = b; pb; pb = pb->parentWidget()) {
                if (pb->parentWidget() != parent) continue;
                if (pb == pa) return false;  // one holds the other
                const auto kids = parent->children();
                return kids.indexOf(pa) > kids.indexOf(pb);
            }
        }
        return false;
    };
    // Whether another widget drawn above `w` covers part of `rect` (in w's
    // own coordinates).
    auto covered = [&](QWidget* w, const QRect& rect) {
        const QRect mine(w->mapTo(&window, rect.topLeft()), rect.size());
        for (QWidget* o : window.findChildren<QWidget*>()) {
            if (o == w || !o->isVisibleTo(&window) || w->isAncestorOf(o) || o->isAncestorOf(w)) continue;
            if (!above(o, w)) continue;
            const QRect theirs(o->mapTo(&window, QPoint(0, 0)), o->size());
            if (theirs.intersects(mine)) return true;
        }
        return false;
    };
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window)) continue;
        const QFontMetrics fm(w->font());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty()) continue;
            const QRect area = l->contentsRect();
            const int flags = Qt::AlignLeft | Qt::AlignTop | (l->wordWrap() ? Qt::TextWordWrap : 0);
            const QRect need = fm.boundingRect(QRect(0, 0, area.width(), 100000), flags, l->text());
            if (need.width() > area.width() || need.height() > area.height()) say(l->text(), "label clipped");
            if (covered(l, need.translated(area.topLeft()))) say(l->text(), "label covered");
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) continue;
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            QRect area;
            if (qobject_cast<QCheckBox*>(b))
                area = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
            else if (qobject_cast<QRadioButton*>(b))
                area = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
            else
                area = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).adjusted(1, 1, -1, -1);
            const bool wraps = b->property("wrapsCaption").toBool();
            const QRect need = fm.boundingRect(QRect(0, 0, area.width(), 100000),
                                               Qt::AlignCenter | (wraps ? Qt::TextWordWrap : Qt::TextSingleLine),
                                               b->text());
            if (need.width() > area.width() || need.height() > area.height()) say(b->text(), "button clipped");
            // Where the caption is drawn: beside the indicator, centred on a
            // push button; the rest of the box may lie under a neighbour.
            QRect text = qobject_cast<QPushButton*>(b)
                             ? QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, need.size(), area)
                             : QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter,
                                                   QSize(need.width(), fm.height()), area);
            if (covered(b, text)) say(b->text(), "button covered");
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (g->title().isEmpty()) continue;
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = g->title();
            opt.subControls = QStyle::SC_GroupBoxLabel;
            const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            if (label.right() > g->rect().right() || fm.horizontalAdvance(g->title()) > label.width())
                say(g->title(), "frame title clipped");
        }
    }
    return out;
}

}  // namespace velmora::vtest
