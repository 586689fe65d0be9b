// korva-sample-event: fills the korva database of a private server with a sample race day:
// an organizer pointing at the open event, two championships, categories (listed and not),
// sixty-four vehicles with accented pilot names, nicknames, cars and JPEG photos drawn here,
// and results with every case the ranking must leave out. Deterministic: the same data every
// time.
#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <mysql.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// Prints the failing step and, when a connection exists, the client library's last error for it,
// then ends the process with status 1. Every database failure in this tool comes here, so no later
// step runs on a half-loaded database.
[[noreturn]] void fail(MYSQL* db, const char* what) {
    std::fprintf(stderr, "korva-sample-event: %s: %s\n", what, db ? mysql_error(db) : "");
    std::exit(1);
}

// A tiny deterministic generator, so the sample is the same on every machine.
struct Rng {
    // Fixed starting state, so each run draws the same sequence and produces the same pilots,
    // nicknames, cars and times.
    unsigned state = 20261217;
    // Linear congruential step using unsigned wraparound; the low eight bits of the state are
    // dropped and the result is kept to 24 bits, so values lie in 0..0xFFFFFF.
    unsigned next() {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFFF;
    }
    // Returns 0..n-1 by remainder, so n must be positive. Each call advances the state, so adding,
    // removing or reordering any draw changes all data drawn after it.
    int upTo(int n) { return int(next() % unsigned(n)); }
};

// Sends one statement as UTF-8; on failure the message shows the first 120 bytes of the SQL so the
// failing statement can be recognised.
void exec(MYSQL* db, const QString& sql) {
    const QByteArray s = sql.toUtf8();
    if (mysql_real_query(db, s.constData(), s.size()))
        fail(db, s.left(120).constData());
}

// Escapes text with the connection's character set and wraps it in single quotes so it can be
// spliced into SQL. Twice the input plus one is the most the escape function can write, and n is
// the escaped length without the terminator.
QString quoted(MYSQL* db, const QString& text) {
    const QByteArray in = text.toUtf8();
    std::string out(size_t(in.size()) * 2 + 1, '\0');
    const unsigned long n = mysql_real_escape_string(db, out.data(), in.constData(), in.size());
    return QLatin1Char('\'') + QString::fromUtf8(out.data(), qsizetype(n)) + QLatin1Char('\'');
}

// Draws a placeholder portrait (a vertical gradient in the given hue, a body, a skin-coloured
// head, and the initials in white across the top) and returns it encoded as JPEG at quality 85.
QByteArray portrait(const QString& name, QSize size, int hue) {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, size.height());
    bg.setColorAt(0, QColor::fromHsv(hue, 90, 230));
    bg.setColorAt(1, QColor::fromHsv(hue, 160, 120));
    p.fillRect(img.rect(), bg);
    const double w = size.width(), h = size.height();
    p.setPen(Qt::NoPen);
    // The body takes the opposite hue; for example, hue 300 gives (300 + 180) % 360 = 120.
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 150, 110));
    p.drawEllipse(QRectF(w * 0.1, h * 0.62, w * 0.8, h * 0.6));
    p.setBrush(QColor(224, 182, 150));
    p.drawEllipse(QRectF(w * 0.3, h * 0.18, w * 0.4, h * 0.45));
    // Initials come from the first and last words, so "João Conceição da Silva" gives "JS". The
    // name needs at least one non-space word for first() and last() to have an element.
    QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString initials = words.first().left(1) + words.last().left(1);
    QFont f;
    // Text height is 12% of the image height; a 160 px tall portrait gets 19 px letters.
    f.setPixelSize(int(h * 0.12));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, h * 0.02, w, h * 0.16), Qt::AlignCenter, initials);
    // Painting on the image is finished before it is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 85);
    return bytes;
}

// Inserts one vehicle through a prepared statement, so accented text and the binary photo travel
// as bound values instead of spliced SQL. Team, championship 1, web flag, registration time and
// TMP_DIAL are fixed in the statement text.
void insertVehicle(MYSQL* db, int code, const QString& placa, const QString& carro,
                   const QString& piloto, const QString& cidade,
                   const std::optional<QString>& apelido, const std::optional<QString>& fileName,
                   const QByteArray& photo) {
    MYSQL_STMT* st = mysql_stmt_init(db);
    const char* sql =
        "INSERT INTO VEICULO (CODIGO, PLACA, VEICULO, PILOTO, CIDADE, EQUIPE, COD_CAMPEONATO, "
        "WEB, APELIDO, NOME_ARQ_FOTO, DT_HR_CAD, FOTO_PILOTO, TMP_DIAL) "
        "VALUES (?, ?, ?, ?, ?, 'Equipe Sample', 1, 'S', ?, ?, '2026-03-01 10:00:00', ?, 0)";
    if (mysql_stmt_prepare(st, sql, (unsigned long)strlen(sql)))
        fail(db, "prepare vehicle");
    // The binds point into these UTF-8 copies, so they must live until execute. Their order
    // matches placeholders 2 to 7.
    const QByteArray b[] = {placa.toUtf8(),
                            carro.toUtf8(),
                            piloto.toUtf8(),
                            cidade.toUtf8(),
                            apelido.value_or(QString()).toUtf8(),
                            fileName.value_or(QString()).toUtf8()};
    // Slot 0 is the code, slots 1 to 6 the text columns in the order of b, and slot 7 the photo.
    // Zero initialisation leaves every NULL flag false.
    MYSQL_BIND binds[8] = {};
    unsigned long lengths[8] = {};
    my_bool nulls[8] = {};
    int codeValue = code;
    binds[0].buffer_type = MYSQL_TYPE_LONG;
    binds[0].buffer = &codeValue;
    // Text binds carry explicit lengths, so no terminator is needed.
    for (int i = 0; i < 6; ++i) {
        binds[i + 1].buffer_type = MYSQL_TYPE_STRING;
        binds[i + 1].buffer = const_cast<char*>(b[i].constData());
        lengths[i + 1] = (unsigned long)b[i].size();
        binds[i + 1].length = &lengths[i + 1];
        binds[i + 1].is_null = &nulls[i + 1];
    }
    // A missing nickname or file name is stored as SQL NULL, not as an empty string; slots 5 and 6
    // are APELIDO and NOME_ARQ_FOTO.
    nulls[5] = !apelido.has_value();
    nulls[6] = !fileName.has_value();
    binds[7].buffer_type = MYSQL_TYPE_BLOB;
    binds[7].buffer = const_cast<char*>(photo.constData());
    lengths[7] = (unsigned long)photo.size();
    binds[7].length = &lengths[7];
    // A default-constructed photo array is null, so a vehicle without a photo gets NULL in
    // FOTO_PILOTO.
    nulls[7] = photo.isNull();
    binds[7].is_null = &nulls[7];
    // Binding and executing share one failure path; the statement is left open there because fail
    // ends the process.
    if (mysql_stmt_bind_param(st, binds) || mysql_stmt_execute(st))
        fail(db, mysql_stmt_error(st));
    mysql_stmt_close(st);
}

} // namespace

int main(int argc, char** argv) {
    // Set before the GUI application is created, so the tool runs without a display while QPainter
    // can still draw the initials.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    unsigned port = 0;
    QString user = QStringLiteral("korva_admin");
    QByteArray password;
    const QStringList args = app.arguments();
    // Each option takes a value. An unknown option, or one missing its value, prints usage and
    // returns 2. The port stays 0 when --port is absent.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toUInt();
        else if (args[i] == QLatin1String("--user") && i + 1 < args.size())
            user = args[++i];
        else if (args[i] == QLatin1String("--password-env") && i + 1 < args.size())
            password = qgetenv(args[++i].toLatin1().constData());
        else {
            std::fprintf(stderr,
                         "usage: korva-sample-event --port N [--user U] [--password-env VAR]\n"
                         "Loads the sample race day into the korva database on 127.0.0.1:N.\n"
                         "The password is read from the environment variable VAR.\n");
            return 2;
        }
    }
    MYSQL* db = mysql_init(nullptr);
    // With utf8mb4, accented names reach the server unchanged, and quoted escapes with the same
    // character set.
    mysql_optionsv(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(db, "127.0.0.1", user.toUtf8().constData(), password.constData(),
                            "korva", port, nullptr, 0))
        fail(db, "connect");

    // Results go first, before the vehicles and categories they name, then events, championships
    // and the organizer. A rerun therefore replaces the sample instead of adding to it.
    exec(db, "DELETE FROM RESULTADOS");
    exec(db, "DELETE FROM VEICULO");
    exec(db, "DELETE FROM categoria");
    exec(db, "DELETE FROM evento");
    exec(db, "DELETE FROM campeonato");
    exec(db, "DELETE FROM ORGANIZADOR");

    // Event 3 is the open event, and all ranked runs below are written to it.
    exec(db, "INSERT INTO ORGANIZADOR (NOME, COD_EVENTO_ABERTO) VALUES ('Arrancada Sample', 3)");
    exec(db, "INSERT INTO campeonato VALUES (1, 'Campeonato Paulista de Arrancada 2026'), "
             "(2, 'Copa Sul de Arrancada')");
    // Positional values: events 1 and 3 belong to championship 1, and event 2 to championship 2.
    exec(db, "INSERT INTO evento VALUES "
             "(1, 1, 201, '3ª Etapa - Interlagos', '2026-10-10', 'São Paulo'), "
             "(2, 2, 402, '1ª Etapa - Tarumã', '2026-11-14', 'Viamão'), "
             "(3, 1, 201, '4ª Etapa - Velopark', '2026-12-12', 'Nova Santa Rita')");

    // Listed categories of championship 1 (all three flags "N"), in no particular order.
    const QStringList listed{
        "Dianteira Turbo", "Dianteira Aspirada", "Traseira Turbo",  "Traseira Aspirada",
        "4x4 Turbo",       "Street Dianteira",   "Street Traseira", "Pro Street",
        "Super Street",    "Força Livre",        "Turismo 1.6",     "Turismo 2.0",
        "Motos 600",       "Motos 1000",         "Opala 6cc",       "Fusca Turbo",
        "Diesel"};
    // Codes are handed out in sequence: listed categories get 1 to 17, unlisted 18 to 23, and
    // championship 2's two get 24 and 25.
    int code = 1;
    std::vector<int> listedCodes;
    for (const QString& name : listed) {
        // SIGLA is the first five characters in upper case, so "Dianteira Turbo" gives "DIANT".
        exec(db, QStringLiteral("INSERT INTO categoria (CODIGO, SIGLA, CATEGORIA, COD_CAMPEONATO, "
                                "WEB, LISTA, MATA_MATA, SHARKTANK, TREE_MODE) VALUES "
                                "(%1, %2, %3, 1, 'S', 'N', 'N', 'N', 0)")
                     .arg(code)
                     .arg(quoted(db, name.left(5).toUpper()), quoted(db, name)));
        listedCodes.push_back(code++);
    }
    // Categories that are never listed: a flag other than "N", or NULL.
    const char* unlisted[][4] = {
        {"Mata-Mata Turbo", "'N'", "'S'", "'N'"}, {"Shark Tank", "'N'", "'N'", "'S'"},
        {"Convidados", "'S'", "'N'", "'N'"},      {"Sem Marcação", "NULL", "'N'", "'N'"},
        {"Exibição", "'N'", "NULL", "'N'"},       {"Arrancadão", "'N'", "'N'", "NULL"}};
    std::vector<int> unlistedCodes;
    for (const auto& u : unlisted) {
        exec(db, QStringLiteral("INSERT INTO categoria (CODIGO, CATEGORIA, COD_CAMPEONATO, LISTA, "
                                "MATA_MATA, SHARKTANK) VALUES (%1, %2, 1, %3, %4, %5)")
                     .arg(code)
                     .arg(quoted(db, QString::fromUtf8(u[0])), QLatin1String(u[1]),
                          QLatin1String(u[2]), QLatin1String(u[3])));
        unlistedCodes.push_back(code++);
    }
    // These have all flags "N" but belong to championship 2, so only the championship separates
    // them from the listed ones.
    for (const char* name : {"Sul Turbo", "Sul Aspirado"})
        exec(db, QStringLiteral("INSERT INTO categoria (CODIGO, CATEGORIA, COD_CAMPEONATO, LISTA, "
                                "MATA_MATA, SHARKTANK) VALUES (%1, %2, 2, 'N', 'N', 'N')")
                     .arg(code++)
                     .arg(quoted(db, QString::fromUtf8(name))));

    const QStringList first{"João",     "José",    "Márcio",   "André",   "Luís",
                            "Sérgio",   "Antônio", "Fábio",    "Cláudio", "Mário",
                            "Rogério",  "Lúcia",   "Patrícia", "Márcia",  "Débora",
                            "Vinícius", "Otávio",  "Ângelo",   "Cássio",  "Inês"};
    const QStringList middle{"Conceição", "Gonçalves", "Araújo",    "Simões",
                             "Magalhães", "Brandão",   "Guimarães", "Assunção"};
    const QStringList last{"da Silva", "Falcão",  "Pereira", "Sousa",      "Lopes",
                           "Ribeiro",  "Antunes", "Peixoto", "dos Santos", "Conceição"};
    const QStringList nick{"Jota",   "Zé Turbo", "Foguete", "Tubarão", "Baixinho", "Alemão",
                           "Magrão", "Paçoca",   "Trovão",  "Faísca",  "Coruja",   "Índio"};
    const QStringList cars{
        "Opala SS 4.1",    "Gol GTI 2.0 Turbo", "Chevette 1.6", "Fusca 1600",
        "Golf GTI",        "Civic Si",          "Omega CD 4.1", "Maverick V8",
        "Uno Turbo",       "Escort XR3",        "Santana 2.0",  "Passat TS",
        "Corsa 1.4 Turbo", "Camaro SS",         "Mustang GT",   "Celta 1.0 Turbo"};
    const QStringList cities{"São Paulo",    "Campinas", "Ribeirão Preto", "Curitiba",
                             "Porto Alegre", "Londrina", "Jundiaí",        "São José dos Campos"};
    // Indexed by v % 6 below; vehicle 1 gets 240x320 and vehicle 6 gets 120x160.
    const QSize sizes[] = {{120, 160}, {240, 320}, {320, 240}, {480, 640}, {640, 480}, {800, 1000}};

    Rng rng;
    constexpr int vehicles = 64;
    for (int v = 1; v <= vehicles; ++v) {
        // Vehicle 1 has a fixed name. The others take a first name, a middle name unless upTo(3)
        // returns 0, and a last name.
        QString piloto =
            v == 1 ? QStringLiteral("João Conceição da Silva")
                   : first[rng.upTo(int(first.size()))] + QLatin1Char(' ') +
                         (rng.upTo(3) ? middle[rng.upTo(int(middle.size()))] + QLatin1Char(' ')
                                      : QString()) +
                         last[rng.upTo(int(last.size()))];
        // Every ninth vehicle gets a plate starting with a letter (v = 9 gives "A9"); the others
        // are numeric (v = 1 gives "107").
        const QString placa =
            v % 9 == 0 ? QStringLiteral("A%1").arg(v) : QString::number(100 + v * 7);
        std::optional<QString> apelido;
        // A nickname is given unless the draw is 0, so about three vehicles in four get one.
        if (rng.upTo(4))
            apelido = nick[rng.upTo(int(nick.size()))];
        std::optional<QString> fileName;
        QByteArray photo;
        if (v % 11 != 0) { // every eleventh pilot has no photo
            const QSize size = sizes[v % 6];
            // The hue comes from (v * 37) % 360; v = 10 gives 370 % 360 = 10.
            photo = portrait(piloto, size, (v * 37) % 360);
            // The file name form depends on v % 10. A remainder of 3 gives a Windows path built
            // from the plate (v = 3 gives C:\Fotos\Pilotos\121.JPG), 7 gives a relative .jpeg
            // path, and any other value gives a bare name. Vehicles without a photo get no file
            // name.
            if (v % 10 == 3)
                fileName = QStringLiteral("C:\\Fotos\\Pilotos\\%1.JPG").arg(placa);
            else if (v % 10 == 7)
                fileName = QStringLiteral("fotos/piloto_%1.jpeg").arg(v);
            else
                fileName = QStringLiteral("foto_%1.jpg").arg(v);
        }
        insertVehicle(db, v, placa, cars[rng.upTo(int(cars.size()))], piloto,
                      cities[rng.upTo(int(cities.size()))], apelido, fileName, photo);
    }

    // Results. Categories 14 ("Motos 1000") has no runs at all and 17 ("Diesel") only runs that
    // the ranking must leave out; category 1 has fourteen vehicles, category 2 exactly three.
    auto run = [&](int event, int categ, int vehicle, const QString& heat, const QString& time,
                   const QString& status) {
        // Heat, time and status are spliced as raw SQL, so callers pass them already quoted or as
        // NULL. Reaction is always 0.2.
        exec(db, QStringLiteral("INSERT INTO RESULTADOS (COD_EVENTO, COD_CATEGORIA, COD_VEICULO, "
                                "BATERIA, REACAO, tfinal, status) VALUES (%1, %2, %3, %4, 0.2, %5, "
                                "%6)")
                     .arg(event)
                     .arg(categ)
                     .arg(vehicle)
                     .arg(heat, time, status));
    };
    // Formats milliseconds as seconds with three decimals: 7050 gives "7.050".
    auto timeText = [](int ms) {
        return QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    };
    // The vehicle counter runs on across categories and wraps after 64, since (65 - 1) % 64 + 1 =
    // 1, so a vehicle can race in several categories.
    int vehicle = 1;
    for (int categ : listedCodes) {
        // Category 14 is skipped so that it has no runs at all.
        if (categ == 14)
            continue;
        // Category 1 gets 14 entrants, category 2 gets 3, and the others get 4 to 9 from the
        // generator.
        const int count = categ == 1 ? 14 : categ == 2 ? 3 : 4 + rng.upTo(6);
        for (int i = 0; i < count; ++i) {
            const int v = (vehicle++ - 1) % vehicles + 1;
            // Each entrant's base time is 6500 to 12499 ms; the three counted heats add 0 to 899
            // ms.
            const int base = 6500 + rng.upTo(6000);
            // Category 17's runs at event 3 all carry "Desclassificado", so none of them should
            // count.
            const QString valid =
                categ == 17 ? QStringLiteral("'Desclassificado'") : QStringLiteral("'Valido'");
            for (int heat = 1; heat <= 3; ++heat)
                run(3, categ, v, QStringLiteral("'%1'").arg(heat), timeText(base + rng.upTo(900)),
                    valid);
            // Runs the ranking leaves out: training heat, no heat, no time, a red light.
            if (i % 3 == 0)
                run(3, categ, v, QStringLiteral("'T'"), timeText(base - 2000), valid);
            // Entrants cycle through the excluded cases: i = 0 adds a training heat, i = 1 a run
            // with no heat, i = 2 a time of -1, i = 3 a NULL time, and i = 4 a red light. Most of
            // these are faster than the counted heats, so counting one by mistake would show up at
            // the top.
            if (i % 4 == 1)
                run(3, categ, v, QStringLiteral("NULL"), timeText(base - 1500), valid);
            // Even i gets -1 and odd i gets 0; for example, i = 2 gives -1 and i = 7 gives 0.
            if (i % 5 == 2)
                run(3, categ, v, QStringLiteral("'2'"),
                    i % 2 ? QStringLiteral("0") : QStringLiteral("-1"), valid);
            if (i % 5 == 3)
                run(3, categ, v, QStringLiteral("'3'"), QStringLiteral("NULL"), valid);
            if (i % 6 == 4)
                run(3, categ, v, QStringLiteral("'1'"), timeText(base - 1800),
                    QStringLiteral("'Queimou'"));
            // The same vehicles at an earlier event of the championship, faster: never shown.
            run(1, categ, v, QStringLiteral("'1'"), timeText(base - 2500),
                QStringLiteral("'Valido'"));
        }
    }
    // A tie for the best time in "Traseira Turbo".
    run(3, 3, 61, QStringLiteral("'1'"), QStringLiteral("7.777"), QStringLiteral("'Valido'"));
    // Two different vehicles get the same time in different heats.
    run(3, 3, 62, QStringLiteral("'2'"), QStringLiteral("7.777"), QStringLiteral("'Valido'"));
    // Runs in categories that are never listed.
    for (int categ : unlistedCodes)
        run(3, categ, 5, QStringLiteral("'1'"), QStringLiteral("8.123"),
            QStringLiteral("'Valido'"));

    // Closes the connection before the summary; every statement has already been applied, since
    // exec and insertVehicle exit on any error.
    mysql_close(db);
    // Reports the fixed counts: 64 vehicles and 17 listed categories.
    std::printf("korva-sample-event: %d vehicles, %d listed categories\n", vehicles,
                int(listed.size()));
    return 0;
}
