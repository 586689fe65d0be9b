/*
 * Checks that TextCodec turns bytes into text through the code page it is built with. Each data
 * row gives a code page name, the bytes and the exact text expected, and one comparison checks the
 * decode. The rows cover plain ASCII, accented bytes, control bytes, multibyte pages and an
 * unknown page name.
 */
#include "core/TextCodec.h"

#include <QTest>

using namespace korva;

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    // Plain ASCII skips the converter only where the code page reads it as ASCII; everything
    // else goes through the code page.
    void decodesWithItsCodePage_data() {
        QTest::addColumn<QByteArray>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1252 ascii")
            << QByteArray("windows-1252") << QByteArray("RA:0.212") << QStringLiteral("RA:0.212");
        QTest::newRow("1252 accents") << QByteArray("windows-1252") << QByteArray("Jo\xe3o \x80")
                                      << QStringLiteral("Jo\u00e3o \u20ac");
        // The byte 0x81, left unassigned by windows-1252, comes out as U+0081.
        QTest::newRow("1252 control")
            << QByteArray("windows-1252") << QByteArray("a\tb\x81") << QStringLiteral("a\tb\u0081");
        QTest::newRow("utf-8") << QByteArray("UTF-8") << QByteArray("Jo\xc3\xa3o")
                               << QStringLiteral("Jo\u00e3o");
        // The two ASCII bytes 0x41 0x42 read as one little-endian UTF-16 unit, 0x4241, so ASCII
        // bytes must still go through this page.
        QTest::newRow("utf-16le ascii bytes")
            << QByteArray("UTF-16LE") << QByteArray("AB") << QString(QChar(0x4241));
        // A page name with no converter still decodes; here 0xE3 comes out as U+00E3.
        QTest::newRow("unknown page")
            << QByteArray("no-such-page") << QByteArray("Jo\xe3o") << QStringLiteral("Jo\u00e3o");
    }
    void decodesWithItsCodePage() {
        QFETCH(QByteArray, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(TextCodec(codePage).decode(bytes), text);
    }
};

QTEST_MAIN(TestTextCodec)
#include "test_text_codec.moc"
