/*
 * Reproduces Windows-style drawing with Qt: text flags and extents, 3-D edges, the dotted focus
 * frame and pointer cursors. MeasureText goes through QtTextFlags, so measuring reads the flags as
 * painting with them does. DrawEdge nests up to two one-pixel borders, each made of filled
 * rectangles in system colours.
 */
#include "controls/control_paint.h"

#include <QFontMetrics>
#include <QPainter>

#include "controls/control_services.h"

namespace velmora::controls {

int QtTextFlags(int dt) {
    int f = Qt::AlignTop;
    // DT_RIGHT is tested first and wins when both alignment bits are set.
    if (dt & DT_RIGHT)
        f |= Qt::AlignRight;
    else if (dt & DT_CENTER)
        f |= Qt::AlignHCenter;
    else
        f |= Qt::AlignLeft;
    if (dt & DT_WORDBREAK) f |= Qt::TextWordWrap;
    if (dt & DT_SINGLELINE) f |= Qt::TextSingleLine;
    if (dt & DT_NOCLIP) f |= Qt::TextDontClip;
    if (!(dt & DT_NOPREFIX)) f |= Qt::TextShowMnemonic;
    return f;
}

QSize MeasureText(const QFont& font, const QString& text, int dtFlags, int width) {
    QFontMetrics fm(font);
    const bool wrap = (dtFlags & DT_WORDBREAK) && width > 0;
    // Alignment is dropped because only the size is returned and the position does not matter.
    // Without wrapping the rectangle is 0 wide, so the text must be free to run past it.
    int flags = QtTextFlags(dtFlags & ~(DT_CENTER | DT_RIGHT)) | Qt::TextDontClip;
    if (!wrap) flags &= ~Qt::TextWordWrap;
    QRect r = fm.boundingRect(QRect(0, 0, wrap ? width : 0, 0), flags, text);
    return QSize(r.width(), r.height());
}

namespace {
void line(QPainter& p, uint32_t color, int x1, int y1, int x2, int y2) {
    if (x2 < x1 || y2 < y1) return;
    p.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), ToQColor(color));
}

// One border: top and left in `light`, bottom and right in `dark`.
void border(QPainter& p, const QRect& r, int sides, uint32_t topLeft, uint32_t bottomRight) {
    // These are the last pixels inside the rectangle: left 0 and width 10 give 9.
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
    if (r.width() <= 0 || r.height() <= 0) return;
    // The top and left lines stop one pixel short, leaving the top-right and bottom-left corners
    // to the other colour. With left 0 and width 10, the top line covers 0 to 8 and the right line
    // is column 9.
    if (sides & BF_TOP) line(p, topLeft, l, t, rr - 1, t);
    if (sides & BF_LEFT) line(p, topLeft, l, t, l, b - 1);
    if (sides & BF_BOTTOM) line(p, bottomRight, l, b, rr, b);
    if (sides & BF_RIGHT) line(p, bottomRight, rr, t, rr, b);
}
}  // namespace

void DrawEdge(QPainter& p, const QRect& rect, int edge, int sides) {
    QRect r = rect;
    const int outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
    const int inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
    if (outer & BDR_RAISEDOUTER)
        border(p, r, sides, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    else if (outer & BDR_SUNKENOUTER)
        border(p, r, sides, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    // Only the sides asked for shrink, so the inner border moves in just where an outer line was
    // drawn. EDGE_SUNKEN is 10, bits 2 and 8, and so draws both borders.
    if (outer) r.adjust((sides & BF_LEFT) ? 1 : 0, (sides & BF_TOP) ? 1 : 0, (sides & BF_RIGHT) ? -1 : 0,
                        (sides & BF_BOTTOM) ? -1 : 0);
    if (inner & BDR_RAISEDINNER)
        border(p, r, sides, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    else if (inner & BDR_SUNKENINNER)
        border(p, r, sides, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
}

void DrawFocusRect(QPainter& p, const QRect& rect) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    p.save();
    // XOR with white inverts the pixels, so drawing the same frame a second time removes it.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor white(255, 255, 255);
    const int l = rect.left(), t = rect.top(), r = rect.left() + rect.width() - 1, b = rect.top() + rect.height() - 1;
    for (int x = l; x <= r; x += 2) {
        p.fillRect(x, t, 1, 1, white);
        // In a frame one pixel high, top and bottom are the same row; a second XOR there would
        // erase the dot. The column loop guards a one-pixel width in the same way.
        if (b != t) p.fillRect(x, b, 1, 1, white);
    }
    for (int y = t + 2; y < b; y += 2) {
        p.fillRect(l, y, 1, 1, white);
        if (r != l) p.fillRect(r, y, 1, 1, white);
    }
    p.restore();
}

QCursor CursorForMousePointer(int pointer, const QPixmap& icon) {
    switch (pointer) {
    case 1: return QCursor(Qt::ArrowCursor);
    case 2: return QCursor(Qt::CrossCursor);
    case 3: return QCursor(Qt::IBeamCursor);
    case 5:
    case 15: return QCursor(Qt::SizeAllCursor);
    case 6: return QCursor(Qt::SizeBDiagCursor);
    case 7: return QCursor(Qt::SizeVerCursor);
    case 8: return QCursor(Qt::SizeFDiagCursor);
    case 9: return QCursor(Qt::SizeHorCursor);
    case 10: return QCursor(Qt::UpArrowCursor);
    case 11: return QCursor(Qt::WaitCursor);
    case 12: return QCursor(Qt::ForbiddenCursor);
    case 13: return QCursor(Qt::BusyCursor);
    case 14: return QCursor(Qt::WhatsThisCursor);
    // A custom pointer without an icon falls back to the arrow, as do values that have no case, 0
    // and 4 among them.
    case 99:
        if (!icon.isNull()) return QCursor(icon);
        return QCursor(Qt::ArrowCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}

}  // namespace velmora::controls
