#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>

namespace korva {

// Decodes the controller's 8-bit text for display with its code page (Windows-1252 unless the
// settings say otherwise). Keys and values stay bytes everywhere else; only captions and log
// lines are decoded.
class TextCodec {
public:
    explicit TextCodec(const QByteArray& codePage);

    QString decode(QByteArrayView bytes) const;
    bool isValid() const { return m_valid; }
    const QByteArray& codePage() const { return m_codePage; }

private:
    QByteArray m_codePage;
    bool m_valid = false;
    // The code page reads printable ASCII as ASCII, as every single-byte Windows and ISO page
    // and UTF-8 do: then texts of nothing else, which most controller messages are, need no
    // converter.
    bool m_asciiCompatible = false;
};

} // namespace korva
