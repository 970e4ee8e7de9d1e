#include "controls/unitext_common.h"

#include <QKeyEvent>
#include <QPainter>

namespace velmora::controls {

int32_t ReadInt32(const PropertyBag& bag, const char* name, int32_t missing) {
    const QVariant v = bag.ReadProperty(QString::fromLatin1(name));
    if (!v.isValid()) return missing;
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1 : 0;
    return static_cast<int32_t>(static_cast<uint32_t>(v.toLongLong()));
}

bool ReadBool(const PropertyBag& bag, const char* name, bool missing) {
    const QVariant v = bag.ReadProperty(QString::fromLatin1(name));
    if (!v.isValid()) return missing;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return v.toLongLong() != 0;
}

QCursor CursorForMousePointer(int pointer, const QPixmap& icon) {
    switch (pointer) {
    case 1: return Qt::ArrowCursor;
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 4: return Qt::ArrowCursor;
    case 5: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    case 15: return Qt::SizeAllCursor;
    case 99: return icon.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(icon);
    default: return Qt::ArrowCursor;
    }
}

QString CharacterText(const QKeyEvent* event) {
    const auto mods = event->modifiers();
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) return {};
    switch (event->key()) {
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QStringLiteral("\t");
    case Qt::Key_Delete: return {};
    default: break;
    }
    QString text = event->text();
    text.remove(QChar(0x7F));
    return text;
}

void DrawControlEdge(QPainter& painter, const QRect& rect, int edge, int flags) {
    if (!(flags & BF_RECT) || rect.width() <= 0 || rect.height() <= 0) return;
    auto ring = [&](QRect r, uint32_t topLeft, uint32_t bottomRight) {
        const int l = r.left(), t = r.top(), rt = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
        painter.setPen(ToQColor(topLeft));
        painter.drawLine(l, t, rt - 1, t);
        painter.drawLine(l, t, l, b - 1);
        painter.setPen(ToQColor(bottomRight));
        painter.drawLine(l, b, rt, b);
        painter.drawLine(rt, t, rt, b);
    };
    QRect r = rect;
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (edge & BDR_RAISEDOUTER) ring(r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        else ring(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        r.adjust(1, 1, -1, -1);
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (edge & BDR_RAISEDINNER) ring(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        else ring(r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    }
}

}  // namespace velmora::controls
