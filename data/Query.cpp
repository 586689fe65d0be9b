/*
 * Runs one fixed SQL statement as a Connector/C prepared statement and keeps its whole result in
 * memory, one QVariant per declared field per row. The constructor turns ":name" parameters into
 * "?" and registers the query with its connection. open connects when needed and calls fetchAll;
 * on a lost link it hands the query to the connection before rethrowing. first, last and next move
 * a cursor over the stored rows and call afterScroll, and the as… readers convert the value under
 * it.
 */
#include "data/Query.h"

#include "core/Errors.h"
#include "data/Connection.h"

#include <memory>
#include <mysql.h>

namespace korva {

namespace {

// Static and null, so value() can return a reference to it when there is no row.
const QVariant kEmpty;

struct StatementCloser {
    void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};
using Statement = std::unique_ptr<MYSQL_STMT, StatementCloser>;

struct ResultFreer {
    void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};

DatabaseError statementError(MYSQL_STMT* s) {
    return DatabaseError(mysql_stmt_errno(s), QString::fromUtf8(mysql_stmt_error(s)));
}

// Skip marks a column no declared field asked for: it is bound but never converted.
enum class Kind { Skip, Integer, Float, Time, Bytes };

// Every type not listed here, text, blobs and TIME among them, is read as raw bytes; decimals are
// fetched as double.
Kind kindOf(enum_field_types t) {
    switch (t) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return Kind::Integer;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return Kind::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return Kind::Time;
    default:
        return Kind::Bytes;
    }
}

// One result column's fetch buffers.
struct Column {
    Kind kind = Kind::Skip;
    int field = -1; // declared field index, -1 for an undeclared column
    long long integer = 0;
    double real = 0;
    MYSQL_TIME time{};
    // Each fetch sets it to the value's full length, which tells byte columns how much to read.
    unsigned long length = 0;
    my_bool null = 0;
    my_bool error = 0;
};

} // namespace

// Example: "where a=:cod and b=':x'" gives "where a=? and b=':x'" with parameters ["cod"]; a name
// used twice is listed twice, once per placeholder.
Query::Parsed Query::parseParameters(const QString& sql) {
    Parsed out;
    out.sql.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside a literal everything is copied; a backslash carries the next character along so
        // an escaped quote does not end it, and only the opening quote closes it.
        if (!quote.isNull()) {
            out.sql += c;
            if (c == QLatin1Char('\\') && i + 1 < sql.size()) {
                out.sql += sql.at(++i);
            } else if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            out.sql += c;
            continue;
        }
        auto isNameChar = [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_'); };
        // A ':' counts only when a letter, digit or underscore follows; a lone colon is copied as
        // it is.
        if (c == QLatin1Char(':') && i + 1 < sql.size() && isNameChar(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNameChar(sql.at(end)))
                ++end;
            out.parameters << sql.mid(i + 1, end - i - 1);
            out.sql += QLatin1Char('?');
            i = end - 1;
            continue;
        }
        out.sql += c;
    }
    return out;
}

Query::Query(Connection& connection, const QString& name, const QStringList& sqlLines,
             const std::vector<FieldDef>& fields)
    : m_connection(connection)
    , m_name(name)
    , m_parsed(parseParameters(sqlLines.join(QLatin1Char('\n'))))
    , m_fields(fields) {
    for (int i = 0; i < int(m_fields.size()); ++i)
        m_fieldIndex.insert(m_fields[size_t(i)].name.toUpper(), i);
    // Each parameter starts unset and is bound as NULL; a name repeated in the SQL has one entry,
    // so one setParam fills all its placeholders.
    for (const QString& p : std::as_const(m_parsed.parameters))
        m_params.insert(p.toUpper(), std::nullopt);
    m_connection.attach(this);
}

Query::~Query() {
    m_connection.detach(this);
}

// Names are matched in any case; the value stays until replaced, since close leaves parameters
// alone.
void Query::setParam(const QString& name, qint32 value) {
    auto it = m_params.find(name.toUpper());
    if (it == m_params.end())
        throw Error(QStringLiteral("%1: Parameter '%2' not found").arg(m_name, name));
    *it = value;
}

std::optional<qint32> Query::param(const QString& name) const {
    return m_params.value(name.toUpper());
}

// An open query is not re-run: new parameter values take effect only after a close, as TDM does
// before every reopen.
void Query::open() {
    if (m_open)
        return;
    m_closedByLostLink = false;
    try {
        if (!m_connection.isConnected())
            m_connection.connect();
        fetchAll();
    } catch (const DatabaseError& e) {
        // The connection closes every query and marks this one, so the next open connects afresh;
        // the caller still gets the original error.
        if (Connection::isLinkLost(e.code()))
            m_connection.linkLost(this);
        throw;
    }
    // Raised only once the query counts as open and only when there is a row; an exception from a
    // chained reopen leaves this query open.
    if (!m_rows.empty())
        scrolled();
}

// Runs the statement and takes its whole result; the cursor stands on the first row.
void Query::fetchAll() {
    MYSQL* db = m_connection.handle();
    Statement st(mysql_stmt_init(db));
    if (!st)
        throw DatabaseError(mysql_errno(db), QString::fromUtf8(mysql_error(db)));
    const QByteArray text = m_parsed.sql.toUtf8();
    if (mysql_stmt_prepare(st.get(), text.constData(), text.size()))
        throw statementError(st.get());

    // Every placeholder is bound as a 32-bit integer. The value and null vectors are sized before
    // their addresses are taken and never grow, so the bound pointers stay valid.
    const size_t paramCount = size_t(m_parsed.parameters.size());
    std::vector<MYSQL_BIND> paramBinds(paramCount);
    std::vector<qint32> paramValues(paramCount, 0);
    std::vector<my_bool> paramNulls(paramCount, 1);
    for (size_t i = 0; i < paramCount; ++i) {
        const std::optional<qint32> v = m_params.value(m_parsed.parameters[qsizetype(i)].toUpper());
        paramValues[i] = v.value_or(0);
        paramNulls[i] = v.has_value() ? 0 : 1;
        paramBinds[i] = MYSQL_BIND{};
        paramBinds[i].buffer_type = MYSQL_TYPE_LONG;
        paramBinds[i].buffer = &paramValues[i];
        paramBinds[i].is_null = &paramNulls[i];
    }
    if (paramCount && mysql_stmt_bind_param(st.get(), paramBinds.data()))
        throw statementError(st.get());
    if (mysql_stmt_execute(st.get()))
        throw statementError(st.get());

    // A statement with no result set, such as an update, gives no metadata and is refused.
    std::unique_ptr<MYSQL_RES, ResultFreer> meta(mysql_stmt_result_metadata(st.get()));
    if (!meta)
        throw Error(QStringLiteral("%1: the statement returned no rows to read").arg(m_name));
    const unsigned columnCount = mysql_num_fields(meta.get());
    const MYSQL_FIELD* described = mysql_fetch_fields(meta.get());

    // Bind declared fields by column name, without regard to case; ignore the rest.
    std::vector<Column> columns(columnCount);
    // found maps each declared field to its column; the first column with a matching name wins and
    // a later duplicate stays Skip.
    std::vector<int> found(m_fields.size(), -1);
    for (unsigned c = 0; c < columnCount; ++c) {
        const QString column = QString::fromUtf8(described[c].name).toUpper();
        const auto it = m_fieldIndex.constFind(column);
        if (it == m_fieldIndex.cend() || found[size_t(*it)] >= 0)
            continue;
        found[size_t(*it)] = int(c);
        columns[c].field = *it;
        columns[c].kind = kindOf(described[c].type);
    }
    // The first declared field missing from the result, in declared order, is named in the error.
    for (size_t f = 0; f < m_fields.size(); ++f)
        if (found[f] < 0)
            throw Error(QStringLiteral("%1: Field '%2' not found").arg(m_name, m_fields[f].name));

    // bind_result takes one entry per result column, so undeclared columns are bound as well.
    std::vector<MYSQL_BIND> binds(columnCount);
    for (unsigned c = 0; c < columnCount; ++c) {
        MYSQL_BIND& b = binds[c];
        b = MYSQL_BIND{};
        Column& col = columns[c];
        b.is_null = &col.null;
        b.error = &col.error;
        b.length = &col.length;
        switch (col.kind) {
        case Kind::Integer:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &col.integer;
            break;
        case Kind::Float:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &col.real;
            break;
        case Kind::Time:
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &col.time;
            break;
        case Kind::Bytes:
        case Kind::Skip:
            // No buffer: the fetch only reports the length; declared columns are read below.
            b.buffer_type = MYSQL_TYPE_BLOB;
            break;
        }
    }
    if (mysql_stmt_bind_result(st.get(), binds.data()))
        throw statementError(st.get());
    // The whole result comes to the client: the row count and every move are local.
    if (mysql_stmt_store_result(st.get()))
        throw statementError(st.get());

    std::vector<std::vector<QVariant>> rows;
    rows.reserve(size_t(mysql_stmt_num_rows(st.get())));
    for (;;) {
        const int rc = mysql_stmt_fetch(st.get());
        if (rc == MYSQL_NO_DATA)
            break;
        // Only 1 is an error: MYSQL_DATA_TRUNCATED, reported by the zero-length byte buffers
        // whenever a text or blob value is not empty, is expected.
        if (rc == 1)
            throw statementError(st.get());
        std::vector<QVariant> row(m_fields.size());
        for (unsigned c = 0; c < columnCount; ++c) {
            const Column& col = columns[c];
            if (col.field < 0 || col.null)
                continue;
            QVariant& v = row[size_t(col.field)];
            switch (col.kind) {
            case Kind::Integer:
                v = qlonglong(col.integer);
                break;
            case Kind::Float:
                v = col.real;
                break;
            case Kind::Time: {
                // A DATE column becomes a QDate, other time types a QDateTime; second_part is in
                // microseconds, so 123456 becomes 123 ms.
                const QDate d(int(col.time.year), int(col.time.month), int(col.time.day));
                if (col.time.time_type == MYSQL_TIMESTAMP_DATE)
                    v = d;
                else
                    v = QDateTime(d, QTime(int(col.time.hour), int(col.time.minute),
                                           int(col.time.second), int(col.time.second_part / 1000)));
                break;
            }
            case Kind::Bytes: {
                // Sized from the length the fetch reported, then filled by a second fetch of this
                // column alone; an empty value skips it.
                QByteArray bytes(qsizetype(col.length), Qt::Uninitialized);
                if (col.length) {
                    MYSQL_BIND b{};
                    b.buffer_type = MYSQL_TYPE_BLOB;
                    b.buffer = bytes.data();
                    b.buffer_length = col.length;
                    if (mysql_stmt_fetch_column(st.get(), &b, c, 0))
                        throw statementError(st.get());
                }
                v = bytes;
                break;
            }
            case Kind::Skip:
                break;
            }
        }
        rows.push_back(std::move(row));
    }

    m_rows = std::move(rows);
    m_open = true;
    m_pos = 0;
    m_eof = m_rows.empty();
}

void Query::close() {
    m_open = false;
    m_closedByLostLink = false;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_pos = 0;
    m_eof = true;
}

void Query::requireOpen(const char* operation) const {
    if (!m_open)
        throw Error(QStringLiteral("%1: Cannot perform this operation on a closed dataset (%2)")
                        .arg(m_name, QLatin1String(operation)));
}

void Query::scrolled() {
    if (afterScroll)
        afterScroll();
}

// Raises afterScroll even on an empty result, so the chained queries rerun with empty values.
void Query::first() {
    requireOpen("First");
    m_pos = 0;
    m_eof = m_rows.empty();
    scrolled();
}

// The end flag is set even with rows, so a following next does nothing; with 3 rows the cursor
// goes to 2.
void Query::last() {
    requireOpen("Last");
    m_pos = m_rows.empty() ? 0 : int(m_rows.size()) - 1;
    m_eof = true;
    scrolled();
}

// With 3 rows: 0, 1, 2, then a third next sets the end flag, stays on row 2 and still raises
// afterScroll; a fourth returns without it.
void Query::next() {
    requireOpen("Next");
    if (m_eof)
        return;
    if (m_pos + 1 < int(m_rows.size()))
        ++m_pos;
    else
        m_eof = true;
    scrolled();
}

int Query::recordCount() const {
    requireOpen("RecordCount");
    return int(m_rows.size());
}

// An unknown name throws even on a closed query; a known one gives the null value while there is
// no row.
const QVariant& Query::value(const QString& field) const {
    const auto it = m_fieldIndex.constFind(field.toUpper());
    if (it == m_fieldIndex.cend())
        throw Error(QStringLiteral("%1: Field '%2' not found").arg(m_name, field));
    if (!m_open || m_rows.empty())
        return kEmpty;
    return m_rows[size_t(m_pos)][size_t(*it)];
}

// A byte value is parsed after trimming and gives 0 when it is not a number; null also gives 0.
qint32 Query::asInteger(const QString& field) const {
    const QVariant& v = value(field);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().trimmed().toInt();
    return qint32(v.toLongLong());
}

double Query::asFloat(const QString& field) const {
    const QVariant& v = value(field);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().trimmed().toDouble();
    return v.toDouble();
}

QDate Query::asDate(const QString& field) const {
    const QVariant& v = value(field);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QDateTime Query::asDateTime(const QString& field) const {
    const QVariant& v = value(field);
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

// Bytes are decoded as UTF-8; null gives a null QString, numbers and dates their Qt text form.
QString Query::asText(const QString& field) const {
    const QVariant& v = value(field);
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.isNull() ? QString() : v.toString();
}

QByteArray Query::asBlob(const QString& field) const {
    const QVariant& v = value(field);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

// True for an SQL NULL and for every field of a closed or empty query.
bool Query::isNull(const QString& field) const {
    return value(field).isNull();
}

} // namespace korva
