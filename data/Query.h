#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace korva {

class Connection;

enum class FieldType { Integer, Float, Date, DateTime, Text, Blob };

struct FieldDef {
    QString name;
    FieldType type;
    int size = 0;          // for text: its declared length
    bool required = false; // declared "not null"
};

// A fixed SQL statement with named integer parameters, declared fields and a scrollable
// cursor over its whole result, with the cursor rules the ranking carousel relies on:
// - Open connects first when needed, stands on the first row and raises AfterScroll only when
//   there is a row; the end flag is set on an empty result.
// - First stands on the first row and always raises AfterScroll.
// - Last stands on the last row, sets the end flag and always raises AfterScroll.
// - Next does nothing at the end; otherwise it moves on, or stays on the last row and sets the
//   end flag, raising AfterScroll either way.
// - First, Last, Next and the row count fail on a closed query; field reads give the field's
//   empty value on a closed or empty query.
class Query {
public:
    Query(Connection& connection, const QString& name, const QStringList& sqlLines,
          const std::vector<FieldDef>& fields);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& name() const { return m_name; }
    Connection& connection() const { return m_connection; }

    // Parameters keep their value across close and open; one never set is bound as NULL.
    void setParam(const QString& name, qint32 value);
    std::optional<qint32> param(const QString& name) const;

    void open();
    void close();
    bool isOpen() const { return m_open; }
    // Closed because the link to the server was lost while it was open, or while it opened;
    // cleared by the next close or open.
    bool closedByLostLink() const { return m_closedByLostLink; }
    void markClosedByLostLink() { m_closedByLostLink = true; }

    void first();
    void last();
    void next();
    bool eof() const { return m_eof; }
    int recordCount() const;
    // Row under the cursor, -1 when closed or empty (tests and diagnostics).
    int position() const { return m_open && !m_rows.empty() ? m_pos : -1; }

    qint32 asInteger(const QString& field) const;
    double asFloat(const QString& field) const;
    QDate asDate(const QString& field) const;
    QDateTime asDateTime(const QString& field) const;
    QString asText(const QString& field) const;
    QByteArray asBlob(const QString& field) const;
    bool isNull(const QString& field) const;

    std::function<void()> afterScroll;

    // The statement with every ":name" outside quoted literals replaced by "?", and the names
    // in order of appearance.
    struct Parsed {
        QString sql;
        QStringList parameters;
    };
    static Parsed parseParameters(const QString& sql);

private:
    const QVariant& value(const QString& field) const;
    void requireOpen(const char* operation) const;
    void scrolled();
    void fetchAll();

    Connection& m_connection;
    QString m_name;
    Parsed m_parsed;
    std::vector<FieldDef> m_fields;
    QHash<QString, int> m_fieldIndex;               // upper-case name -> declared index
    QHash<QString, std::optional<qint32>> m_params; // upper-case name -> value

    bool m_open = false;
    bool m_closedByLostLink = false;
    bool m_eof = true;
    int m_pos = 0;
    std::vector<std::vector<QVariant>> m_rows;
};

} // namespace korva
