#include "link/SeparaTexto.h"

namespace korva {

QByteArrayList& SeparaTexto(const QByteArray& text, const QByteArray& separator,
                            QByteArrayList& list) {
    if (separator.isEmpty()) {
        list.append(text);
        return list;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0) {
            list.append(text.mid(from));
            return list;
        }
        list.append(text.mid(from, at - from));
        from = at + separator.size();
    }
}

} // namespace korva
