#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace korva {

// The program's one error type. Every failure travels as an exception carrying the text that
// ends up, unchanged, as a line of the hidden log mLog; library failures carry the library's
// own wording.
class Error : public std::exception {
public:
    explicit Error(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace korva
