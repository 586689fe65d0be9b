// One tick of the ranking carousel against RESULTADOS tables of 10 000, 100 000 and 1 000 000
// rows, on the private server (scripts/bench.sh starts it), without and with the optional
// covering index of scripts/sql/indexes.sql. A tick moves the category cursor, reruns the
// grouping ranking query and looks up to eleven vehicles, as the display does every five
// seconds while idle. Beside it, what the index costs the timing software: one result row
// inserted, without and with it.
#include "TestDatabase.h"
#include "board/TfrmPrincipal.h"
#include "data/TDM.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace korva;

namespace {

constexpr int kEvent = 990, kCategories = 15, kVehicles = 2000;

// How the rows are spread: most of them in the open event (the worst case: one event of
// hundreds of thousands of runs), or a season (the open event holds 20 000 runs, a very large
// event, and the rest belong to 250 other events).
enum class Spread { OneEvent, Season };

bool prepare(int rows, Spread spread = Spread::OneEvent) {
    static std::pair<int, Spread> prepared{-1, Spread::OneEvent};
    if (prepared == std::pair{rows, spread})
        return true;
    const QString event = spread == Spread::OneEvent
                              ? QStringLiteral("IF(seq %% 5 = 0, 1, %1)").arg(kEvent)
                              : QStringLiteral("IF(seq <= 20000, %1, 1 + seq %% 250)").arg(kEvent);
    test::Admin admin;
    if (!admin.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(admin.error()));
        return false;
    }
    QStringList sql{
        "DELETE FROM RESULTADOS",
        "DELETE FROM categoria WHERE CODIGO >= 9900",
        "DELETE FROM VEICULO WHERE CODIGO >= 50000",
        "DELETE FROM evento WHERE codigo = 990",
        "DELETE FROM campeonato WHERE codigo = 990",
        "INSERT INTO campeonato VALUES (990, 'Copa Benchmark')",
        "INSERT INTO evento VALUES (990, 990, 201, 'Etapa', '2026-12-01', 'Pista')",
        "UPDATE ORGANIZADOR SET COD_EVENTO_ABERTO = 990",
        QStringLiteral(
            "INSERT INTO categoria (CODIGO, CATEGORIA, COD_CAMPEONATO, LISTA, MATA_MATA, "
            "SHARKTANK) SELECT 9900 + seq, CONCAT('Categoria ', LPAD(seq, 2, '0')), "
            "990, 'N', 'N', 'N' FROM seq_0_to_%1")
            .arg(kCategories - 1),
        QStringLiteral("INSERT INTO VEICULO (CODIGO, PLACA, PILOTO, DT_HR_CAD) SELECT 50000 + seq, "
                       "seq, CONCAT('Piloto Número ', seq), NOW() FROM seq_0_to_%1")
            .arg(kVehicles - 1),
        // Most runs valid; training heats, red lights and other events mixed in.
        QStringLiteral(
            "INSERT INTO RESULTADOS (COD_EVENTO, COD_CATEGORIA, COD_VEICULO, BATERIA, tfinal, "
            "status) SELECT %1, 9900 + seq %% %2, 50000 + seq %% %3, "
            "IF(seq %% 10 = 0, 'T', CAST(1 + seq %% 3 AS CHAR)), 6 + (seq * 7919 %% 6000) / "
            "1000, IF(seq %% 13 = 0, 'Queimou', 'Valido') FROM seq_1_to_%4")
            .arg(event)
            .arg(kCategories)
            .arg(kVehicles)
            .arg(rows)
            .replace(QStringLiteral("%%"), QStringLiteral("%")),
        "ANALYZE TABLE RESULTADOS",
    };
    for (const QString& s : sql) {
        if (!admin.exec(s)) {
            std::fprintf(stderr, "%s\n", qPrintable(admin.lastError()));
            return false;
        }
    }
    prepared = {rows, spread};
    return true;
}

bool setIndex(bool on) {
    test::Admin admin;
    QFile script(QStringLiteral(KORVA_SOURCE_DIR "/scripts/sql/indexes.sql"));
    if (!admin.ok() || !script.open(QIODevice::ReadOnly))
        return false;
    QString create;
    for (const QString& line : QString::fromUtf8(script.readAll()).split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1String("--")))
            create += line + QLatin1Char(' ');
    return admin.exec(QStringLiteral("DROP INDEX IF EXISTS resultados_ranking_cover ON "
                                     "RESULTADOS")) &&
           (!on || admin.exec(create.trimmed().chopped(1))) &&
           admin.exec(QStringLiteral("ANALYZE TABLE RESULTADOS"));
}

void carouselTick(benchmark::State& state) {
    const int rows = int(state.range(0));
    const Spread spread = state.range(2) ? Spread::Season : Spread::OneEvent;
    if (!prepare(rows, spread) || !setIndex(state.range(1) != 0)) {
        state.SkipWithError("the benchmark database is not reachable");
        return;
    }
    Settings settings = test::dbSettings();
    TDM dm(settings);
    TfrmPrincipal w(dm, settings);
    w.installExceptionSink();
    w.TimerErro.stop();
    w.tmrIntervalo.stop();
    dm.AbreDadosEvento();
    w.tmrIntervaloTimer();
    for (auto _ : state) {
        w.tmrResultTimer();
        benchmark::DoNotOptimize(w.board.lblClassTempo01->text());
    }
    w.tmrResult.stop();
    state.counters["rows"] = rows;
    if (w.mLog.count() > 1)
        state.SkipWithError(qPrintable(w.mLog.lines().last()));
}

// What the timing software pays per result row it writes, without and with the index.
void resultInsert(benchmark::State& state) {
    if (!prepare(100000) || !setIndex(state.range(0) != 0)) {
        state.SkipWithError("the benchmark database is not reachable");
        return;
    }
    test::Admin admin;
    int seq = 0;
    for (auto _ : state) {
        ++seq;
        if (!admin.exec(QStringLiteral("INSERT INTO RESULTADOS (COD_EVENTO, COD_CATEGORIA, "
                                       "COD_VEICULO, BATERIA, tfinal, status) VALUES (%1, %2, "
                                       "%3, '1', %4, 'Valido')")
                            .arg(kEvent)
                            .arg(9900 + seq % kCategories)
                            .arg(50000 + seq % kVehicles)
                            .arg(6 + (seq % 600) / 100.0))) {
            state.SkipWithError(qPrintable(admin.lastError()));
            return;
        }
    }
}

} // namespace

BENCHMARK(carouselTick)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}, {0}})
    ->Args({1000000, 0, 1})
    ->Args({1000000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(resultInsert)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
