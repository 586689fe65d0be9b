#pragma once

// Headless Chromium from the distribution, driven over its DevTools protocol: open a page,
// read a script value, take a screenshot with a transparent background (set over the
// protocol: with --default-background-color this Chromium loses its first tab when remote
// debugging is on). It is told to stay
// off the network: every name but loopback resolves to nothing and all other traffic goes to
// a dead loopback proxy, so it can only reach the display under test.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

namespace korva::test {

class HeadlessBrowser {
public:
    explicit HeadlessBrowser(QSize viewport)
        : m_viewport(viewport) {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (exe.isEmpty()) {
            m_error = QStringLiteral("chromium is not installed (scripts/install-deps.sh)");
            return;
        }
        m_process.setProgram(exe);
        m_process.setArguments({
            QStringLiteral("--headless"),
            QStringLiteral("--no-sandbox"),
            QStringLiteral("--disable-gpu"),
            // Containers give /dev/shm a few megabytes: the renderer would die for want of it.
            QStringLiteral("--disable-dev-shm-usage"),
            QStringLiteral("--remote-debugging-address=127.0.0.1"),
            QStringLiteral("--remote-debugging-port=0"),
            QStringLiteral("--user-data-dir=") + m_profile.path(),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"),
            QStringLiteral("--disable-extensions"),
            QStringLiteral("--disable-default-apps"),
            QStringLiteral("--disable-breakpad"),
            QStringLiteral("--disable-domain-reliability"),
            QStringLiteral("--proxy-server=127.0.0.1:9"),
            QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"),
            QStringLiteral("--hide-scrollbars"),
            QStringLiteral("--force-device-scale-factor=1"),
            QStringLiteral("--window-size=%1,%2").arg(viewport.width()).arg(viewport.height()),
            QStringLiteral("about:blank"),
        });
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // KORVA_TEST_BROWSER_LOG=file keeps the browser's own messages, to look at.
        const QString log = qEnvironmentVariable("KORVA_TEST_BROWSER_LOG");
        m_process.start();
        // "DevTools listening on ws://127.0.0.1:PORT/devtools/browser/ID" on its error output.
        const QRegularExpression listening(
            QStringLiteral("DevTools listening on ws://[^:]+:(\\d+)/"));
        QElapsedTimer t;
        t.start();
        QByteArray err;
        while (t.elapsed() < 20000 && m_port == 0) {
            m_process.waitForReadyRead(200);
            err += m_process.readAllStandardError();
            if (const auto m = listening.match(QString::fromUtf8(err)); m.hasMatch())
                m_port = quint16(m.captured(1).toUInt());
            if (m_process.state() == QProcess::NotRunning)
                break;
        }
        if (m_port == 0) {
            m_error = QStringLiteral("chromium did not start: ") + QString::fromUtf8(err);
            return;
        }
        // Its error output is chatty (no D-Bus here): drained, so that it never blocks.
        if (log.isEmpty())
            QObject::connect(&m_process, &QProcess::readyReadStandardError,
                             [this] { m_process.readAllStandardError(); });
        else
            QObject::connect(&m_process, &QProcess::readyReadStandardError, [this, log] {
                QFile f(log);
                if (f.open(QIODevice::Append))
                    f.write(m_process.readAllStandardError());
            });
        connectToPage();
    }
    ~HeadlessBrowser() {
        m_socket.abort();
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // Where the page stood at the last look (for a failure message).
    const QString& lastState() const { return m_lastState; }

    // Loads the address; true once the page's load event came.
    bool open(const QString& url) {
        if (!call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}})
                 .contains(QStringLiteral("frameId")))
            return false;
        return QTest::qWaitFor(
            [&] {
                m_lastState = evaluate(QStringLiteral("location.href + ' ' + document.readyState"))
                                  .toString();
                return m_lastState == url + QStringLiteral(" complete");
            },
            30000);
    }

    QJsonValue evaluate(const QString& expression) {
        return call(QStringLiteral("Runtime.evaluate"), {{QStringLiteral("expression"), expression},
                                                         {QStringLiteral("returnByValue"), true}})
            .value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("value"));
    }

    // The viewport as the page paints it, alpha included.
    QImage screenshot() {
        const QByteArray data =
            QByteArray::fromBase64(call(QStringLiteral("Page.captureScreenshot"),
                                        {{QStringLiteral("format"), QStringLiteral("png")}})
                                       .value(QStringLiteral("data"))
                                       .toString()
                                       .toLatin1());
        return QImage::fromData(data, "PNG").convertToFormat(QImage::Format_ARGB32);
    }

private:
    void connectToPage() {
        // The first tab appears a moment after the endpoint.
        QString target;
        QElapsedTimer t;
        t.start();
        while (target.isEmpty() && t.elapsed() < 15000) {
            QNetworkAccessManager manager;
            manager.setProxy(QNetworkProxy::NoProxy);
            QNetworkReply* reply = manager.get(
                QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(m_port))));
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            for (const QJsonValue& v : QJsonDocument::fromJson(reply->readAll()).array())
                if (v.toObject().value(QStringLiteral("type")).toString() == QLatin1String("page"))
                    target = v.toObject().value(QStringLiteral("webSocketDebuggerUrl")).toString();
            delete reply;
            if (target.isEmpty())
                QTest::qWait(200);
        }
        if (target.isEmpty()) {
            m_error = QStringLiteral("chromium lists no page");
            return;
        }
        m_socket.setProxy(QNetworkProxy::NoProxy);
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.contains(QStringLiteral("id")))
                m_replies.insert(o.value(QStringLiteral("id")).toInt(), o);
        });
        m_socket.open(QUrl(target));
        if (!QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; },
                             10000)) {
            m_error = QStringLiteral("no DevTools connection to the page");
            return;
        }
        call(QStringLiteral("Page.enable"), {});
        // The window size counts the browser's own frame: the page gets exactly the viewport.
        call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
             {{QStringLiteral("width"), m_viewport.width()},
              {QStringLiteral("height"), m_viewport.height()},
              {QStringLiteral("deviceScaleFactor"), 1},
              {QStringLiteral("mobile"), false}});
        call(QStringLiteral("Emulation.setDefaultBackgroundColorOverride"),
             {{QStringLiteral("color"), QJsonObject{{QStringLiteral("r"), 0},
                                                    {QStringLiteral("g"), 0},
                                                    {QStringLiteral("b"), 0},
                                                    {QStringLiteral("a"), 0}}}});
    }

    // One DevTools command and its result (empty on an error or after 30 s).
    QJsonObject call(const QString& method, const QJsonObject& params) {
        const int id = ++m_lastId;
        m_socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                        {QStringLiteral("method"), method},
                                                        {QStringLiteral("params"), params}})
                                  .toJson(QJsonDocument::Compact)));
        if (!QTest::qWaitFor([&] { return m_replies.contains(id); }, 30000))
            return {};
        return m_replies.take(id).value(QStringLiteral("result")).toObject();
    }

    QSize m_viewport;
    QTemporaryDir m_profile;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QString m_lastState;
    QWebSocket m_socket;
    QHash<int, QJsonObject> m_replies;
    int m_lastId = 0;
};

} // namespace korva::test
