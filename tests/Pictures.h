#pragma once

// Pictures for tests and benchmarks: files made from images of their own, and polling what is
// on a screen until it shows what a test expects.

#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTest>
#include <functional>

namespace korva::test {

// The image as a file of the given format ("JPEG", "BMP"...); quality -1 is the format's own.
inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Grabs until check passes (it returns an empty reason) or the time is up; the last reason
// otherwise. KORVA_TEST_SHOTS=folder keeps the last grab there as shotName, to look at.
inline QString waitForImage(const std::function<QImage()>& grab,
                            const std::function<QString(const QImage&)>& check, int timeoutMs,
                            const QString& shotName) {
    QElapsedTimer t;
    t.start();
    QString why;
    do {
        const QImage img = grab();
        if (!img.isNull() && qEnvironmentVariableIsSet("KORVA_TEST_SHOTS"))
            img.save(qEnvironmentVariable("KORVA_TEST_SHOTS") + QLatin1Char('/') + shotName);
        why = check(img);
        if (why.isEmpty())
            return {};
        QTest::qWait(100);
    } while (t.elapsed() < timeoutMs);
    return why;
}

} // namespace korva::test
