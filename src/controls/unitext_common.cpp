/*
 * Reads loosely typed stored values as 32-bit integers or booleans, and turns a key event into the
 * characters it types.
 */
#include "controls/unitext_common.h"

#include <QKeyEvent>

namespace velmora::controls {

int32_t ReadInt32(const PropertyBag& bag, const char* name, int32_t missing) {
    const QVariant v = bag.ReadProperty(QString::fromLatin1(name));
    if (!v.isValid()) return missing;
    // A stored True becomes -1, not 1, so that all bits are set.
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1 : 0;
    // Going through uint32_t keeps the low 32 bits: a stored 4294967295 comes back as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(v.toLongLong()));
}

bool ReadBool(const PropertyBag& bag, const char* name, bool missing) {
    const QVariant v = bag.ReadProperty(QString::fromLatin1(name));
    if (!v.isValid()) return missing;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return v.toLongLong() != 0;
}

QString CharacterText(const QKeyEvent* event) {
    const auto mods = event->modifiers();
    // Ctrl together with Alt goes on, because AltGr can arrive as that pair.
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

}  // namespace velmora::controls
